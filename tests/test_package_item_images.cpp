// Copying a package's picture into the new package: only a file inside the package's folder
// (its links resolved, as opened) is copied, whole, under a temporary name beside its place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "export/picture_work.h"
#include "net/image_fetcher.h"
#include "support/export_fixture.h"
#include "support/temp_dir.h"

namespace {

TEST(copy_package_picture, copies_files_inside_the_folder_only) {
    temp_dir dir;
    std::filesystem::create_directories(dir.file("pkg/desc"));
    std::filesystem::create_directories(dir.file("out"));
    dir.write("pkg/a.tbi", "picture bytes");
    dir.write("secret.jpg", "secret");
    std::filesystem::create_symlink(dir.file("secret.jpg"), dir.file("pkg/out.tbi"));
    std::filesystem::create_symlink(dir.file("pkg/a.tbi"), dir.file("pkg/desc/in.jpg"));
    struct copy_case {
        const char* file;  // of the package's folder
        int result;
        const char* bytes;  // copied, when stored
    };
    const copy_case cases[] = {
        {"pkg/a.tbi", IMAGE_STORED, "picture bytes"},
        {"pkg/desc/in.jpg", IMAGE_STORED, "picture bytes"},  // a link inside the folder
        {"pkg/out.tbi", IMAGE_TRANSFER_FAILED, nullptr},     // a link out of it
        {"pkg/missing.tbi", IMAGE_TRANSFER_FAILED, nullptr},
        {"pkg/../secret.jpg", IMAGE_TRANSFER_FAILED, nullptr},
    };
    for (const copy_case& c : cases) {
        SCOPED_TRACE(c.file);
        image_work work;
        work.source.file = dir.file(c.file);
        work.source.folder = dir.file("pkg");
        work.file = dir.file("out/copy.tbi");
        EXPECT_EQ(copy_package_picture(work), c.result);
        if (c.bytes) {
            EXPECT_EQ(file_bytes(work.part), c.bytes);
            std::filesystem::remove(work.part);
        } else {
            EXPECT_TRUE(work.part.empty());
            EXPECT_STRNE(work.error, "");
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));
    }
}

}  // namespace
