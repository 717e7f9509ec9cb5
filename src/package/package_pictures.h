// The pictures a package line names: the entries of its `picture` column and the local paths in
// its descriptions, each resolved to a file of the package's folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "package/package_item.h"

// The files of a package's folder and of its picture subfolders, each folder listed once when
// first asked about: a package of many items looks its pictures up without a system call each.
class package_folder_index {
  public:
    explicit package_folder_index(std::string folder) : folder_(std::move(folder)) {}
    const std::string& path() const { return folder_; }
    // Whether `name` (UTF-8) is a file in `subfolder` ("" for the folder itself). `inside` (may
    // be null): whether that file lies inside the folder with its links resolved (its
    // subfolder's and its own); the folder's real path is found once, and each subfolder's and
    // each linked file's once.
    bool has_file(std::string_view subfolder, std::string_view name, bool* inside = nullptr);
    // The first of the folder itself, its "desc" and its "contentPic" that holds `name`: that
    // subfolder ("" for the folder), or nullptr when none does; `inside` as for has_file().
    const char* first_holding(std::string_view name, bool* inside = nullptr);

  private:
    struct name_hash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>()(name);
        }
    };
    struct file_info {
        bool link = false;        // a symbolic link (to a regular file)
        signed char inside = -1;  // inside the folder, links resolved; -1 not yet known
    };
    struct listing {
        std::string subfolder;
        std::unordered_map<std::string, file_info, name_hash, std::equal_to<>> files;
        signed char inside = -1;  // the subfolder, links resolved, lies in the folder; -1 unknown
    };
    listing& list(std::string_view subfolder);
    bool real_inside(const std::string& path);
    bool file_inside(listing& files, const std::string& name, file_info* file);

    std::string folder_;
    std::string real_folder_;  // the folder's real path, found on first use
    std::vector<std::unique_ptr<listing>> listings_;
    listing* standard_[3] = {};  // of STANDARD_SUBFOLDERS, listed on first use
    bool standard_listed_ = false;
    bool standard_empty_ = true;  // none of them holds a file
};

// The entries of a `picture` column (GBK): "NAME:1:POSITION:|URL;" (or type 0) for a main
// picture, "NAME:2:POSITION:PID:VID|URL;" for a SKU picture, and the forms without the colon
// before '|'. Each gets `folder`/NAME.tbi and whether that file is there; a NAME with a relative
// folder part ("201102\goods_img\NAME", either separator) names a file of that subfolder, and
// one that could lead outside the folder (a ".." part, an absolute path) is never there. An entry
// that is neither form is left out with a problem of line `line`. `entries` is replaced, its
// strings reused.
void parse_picture_entries(std::string_view text, package_folder_index& folder, long line,
                           std::vector<picture_entry>* entries,
                           std::vector<package_problem>* problems);

// Appends to `pictures` (from `*used` on, reusing the entries there) the pictures that `text`
// (the column `key`, GBK) names by a local path, each once with the number of times it is named:
// the value of the src attribute of an img tag, or the text of an "<img>…</img>" element, that is
// no web address. Windows paths ("X:\…\NAME.jpg", under Wine "Z:\…") and relative paths
// ("contentPic/NAME.jpg") resolve to the first file of the package's folder that is there: the
// relative path itself, then NAME in the folder, its "desc" and its "contentPic".
void find_desc_pictures(std::string_view text, const char* key, package_folder_index& folder,
                        std::vector<desc_picture>* pictures, size_t* used);

// Whether one of the parts of `path` between separators ('/' or '\\') is "..".
bool has_parent_part(std::string_view path);
// Whether `path` ('/' or '\\' between its parts) is relative and stays inside the folder it is
// taken from: no ".." part, not beginning with a separator.
bool relative_inside(std::string_view path);
// Where in `folder` the picture a description names by `path` (GBK) belongs when none of its
// places holds it (UTF-8): the relative path itself, or its NAME in "desc".
std::string desc_picture_place(std::string_view path, const std::string& folder);
// A picture NAME (GBK) without its folder part: what follows its last separator.
std::string_view picture_stem(std::string_view name);
