/*
 * Converts the UTF-8 literals to GBK in one pass and keeps the result for the life of the program,
 * so callers share one read-only set and may hold references into it.
 */
#include "acquire/loader_texts.h"

#include "util/gbk.h"

namespace {

loader_texts build() {
    loader_texts t;
    t.notice_title = gbk_from_utf8("提示");
    t.error_title = gbk_from_utf8("错误");
    t.generic_question = gbk_from_utf8(
        "宝贝加载失败！\n\n如需重试，请点击 [是] 按钮。\n\n如需跳过，请点击 [否] 按钮。\n\n"
        "如需取消，请点击 [取消] 按钮。");
    // Names only the No and Cancel buttons, where the generic question also offers Yes for a
    // retry. The leading line breaks set it apart from the message before it.
    t.service_question =
        gbk_from_utf8("\n\n\n如需跳过，请点击 [否] 按钮。\n\n如需取消，请点击 [取消] 按钮。");
    t.progress = gbk_from_utf8("添加宝贝: ");
    t.loading = gbk_from_utf8("加载宝贝 ");
    t.already_listed = gbk_from_utf8("宝贝已在列表中");
    t.error_prefix = gbk_from_utf8("错误:");
    t.unparseable = gbk_from_utf8("错误: 无法解析宝贝的JSON数据");
    t.malformed = gbk_from_utf8("错误:宝贝的JSON数据存在问题");
    t.not_found = gbk_from_utf8("没有找到宝贝");
    t.deleted = gbk_from_utf8("已被删除");
    t.please_wait = gbk_from_utf8("请等待 ");
    t.save_failed = gbk_from_utf8("宝贝数据保存到数据库失败");
    t.done = gbk_from_utf8("宝贝已加载完成!");
    t.stopped = gbk_from_utf8("宝贝加载已中止!");
    t.failed_heading = gbk_from_utf8("加载失败的宝贝地址:\r\n");
    t.thread_failed = gbk_from_utf8("启动工作线程失败");
    t.enter_addresses = gbk_from_utf8("请输入宝贝地址");
    t.enter_valid = gbk_from_utf8("请输入正确的宝贝地址");
    t.too_many = gbk_from_utf8("一次最多可以添加1000个宝贝。");
    return t;
}

}  // namespace

const loader_texts& texts() {
    // A local static is initialised once even when several threads arrive together.
    static const loader_texts built = build();
    return built;
}
