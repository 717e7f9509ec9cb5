// Copying a package's picture into the new package.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "export/picture_work.h"
#include "net/image_fetcher.h"
#include "package/package_files.h"
#include "support/export_fixture.h"
#include "support/temp_dir.h"

namespace {

// Copying a package's picture into the new package: only a regular file inside the package's
// folder (its links resolved, as opened), up to a downloaded picture's size and a picture by its
// first bytes as a download, is copied, whole, under a temporary name beside its place.
TEST(copy_package_picture, copies_pictures_inside_the_folder_only) {
    temp_dir dir;
    std::filesystem::create_directories(dir.file("pkg/desc"));
    std::filesystem::create_directories(dir.file("out"));
    const std::string picture = "\xFF\xD8\xFF picture bytes";
    dir.write("pkg/a.tbi", picture);
    dir.write("pkg/page.tbi", "<html>no picture</html>");
    dir.write("secret.jpg", "\xFF\xD8\xFF secret");
    std::filesystem::create_symlink(dir.file("secret.jpg"), dir.file("pkg/out.tbi"));
    std::filesystem::create_symlink(dir.file("pkg/a.tbi"), dir.file("pkg/desc/in.jpg"));
    ASSERT_EQ(mkfifo(dir.file("pkg/pipe.tbi").c_str(), 0644), 0);
    // At the limit and one past it (sparse: no bytes written but the first).
    for (const auto& [name, size] :
         {std::pair<const char*, off_t>{"pkg/edge.jpg", PACKAGE_PICTURE_MAX_BYTES},
          {"pkg/over.jpg", PACKAGE_PICTURE_MAX_BYTES + 1}}) {
        dir.write(name, "\xFF\xD8\xFF");
        ASSERT_EQ(truncate(dir.file(name).c_str(), size), 0);
    }
    struct copy_case {
        const char* file;  // of the package's folder
        int result;
        const char* bytes;  // copied, when stored
    };
    const copy_case cases[] = {
        {"pkg/a.tbi", IMAGE_STORED, picture.c_str()},
        {"pkg/desc/in.jpg", IMAGE_STORED, picture.c_str()},  // a link inside the folder
        {"pkg/edge.jpg", IMAGE_STORED, nullptr},
        {"pkg/over.jpg", IMAGE_REFUSED, nullptr},
        {"pkg/page.tbi", IMAGE_REFUSED, nullptr},         // no picture
        {"pkg/pipe.tbi", IMAGE_REFUSED, nullptr},         // a FIFO: never opened to wait on
        {"pkg/out.tbi", IMAGE_TRANSFER_FAILED, nullptr},  // a link out of it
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
        if (c.result == IMAGE_STORED) {
            if (c.bytes) {
                EXPECT_EQ(file_bytes(work.part), c.bytes);
            } else {
                EXPECT_EQ(std::filesystem::file_size(work.part),
                          static_cast<uintmax_t>(PACKAGE_PICTURE_MAX_BYTES));
            }
            std::filesystem::remove(work.part);
        } else {
            EXPECT_TRUE(work.part.empty());
            EXPECT_STRNE(work.error, "");
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));
    }
}

}  // namespace
