// The export half of `baobei-cli copy --out`: runs the package worker over the loaded items.
#pragma once

struct cli_export_options {
    const char* out_path;  // the package file, UTF-8
    int options[4];  // 下载宝贝属性, 下载规格图片, 下载手机端宝贝描述, 删除宝贝描述中链接
};

// Returns the exit status: 0 when the package was written.
int cli_export_package(const cli_export_options& options);
