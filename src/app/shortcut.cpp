/*
 * Builds a desktop launcher as text, writes it to the desktop folder and makes it executable, and
 * decides whether to offer it at all. The offer depends on two things found on disk, the launcher
 * itself and a marker file, so no setting is kept. Folder arguments are joined as plain strings
 * and must not be null.
 */
#include "app/shortcut.h"

#include <sys/stat.h>

#include <cstdio>
#include <initializer_list>
#include <memory>

#include "util/file_handle.h"
#include "util/files.h"

namespace {

// An argument of the Exec key: quoted, with the characters that the launcher format reserves
// inside quotes escaped.
std::string quote_exec_argument(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; p++) {
        if (*p == '"' || *p == '`' || *p == '$' || *p == '\\') out += '\\';
        out += *p;
    }
    out += '"';
    return out;
}

// A string value of the launcher format, where "\" and control characters are escaped.
std::string escape_value(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string shortcut_path(const char* desktop_dir) {
    return std::string(desktop_dir) + "/" + SHORTCUT_NAME + ".desktop";
}

std::string shortcut_text(const char* program, const char* work_dir, const char* icon) {
    // The program is escaped twice, because the Exec argument has its own quoting inside the
    // general string escaping. A path /a$b becomes "/a\$b" after quoting and "/a\\$b" in the file;
    // with one layer missing, the reader would undo the wrong characters. Path is a plain string
    // value and gets the second layer only.
    std::string text = std::string("[Desktop Entry]\n") + "Type=Application\n" + "Version=1.0\n" +
                       "Name=" + SHORTCUT_NAME + "\n" +
                       "Exec=" + escape_value(quote_exec_argument(program)) + "\n" +
                       "Path=" + escape_value(work_dir) + "\n";
    if (icon && *icon) text += "Icon=" + escape_value(icon) + "\n";
    return text + "Terminal=false\n";
}

int create_shortcut(const char* desktop_dir, const char* program, const char* work_dir,
                    const char* icon) {
    std::string path = shortcut_path(desktop_dir);
    std::string text = shortcut_text(program, work_dir, icon);
    {
        file_ptr file(fopen(path.c_str(), "wb"));
        if (!file) return 0;
        if (fwrite(text.data(), 1, text.size(), file.get()) != text.size()) return 0;
        // Buffered data reaches the file here, so a full disk is still reported as a failure; the
        // handle's own closing gives no result to check.
        if (fflush(file.get()) != 0) return 0;
    }
    // The block above has closed the file by now. A launcher whose mode cannot be set counts as
    // failed, though its text stays on the desktop.
    return chmod(path.c_str(), 0755) == 0 ? 1 : 0;
}

int shortcut_offer_due(const char* desktop_dir, const char* app_dir, const char* data_dir) {
    if (file_exists(shortcut_path(desktop_dir).c_str())) return 0;
    std::string in_app = std::string(app_dir) + "/" + NO_SHORTCUT_MARKER;
    std::string in_data = std::string(data_dir) + "/" + NO_SHORTCUT_MARKER;
    return file_exists(in_app.c_str()) || file_exists(in_data.c_str()) ? 0 : 1;
}

int write_no_shortcut_marker(const char* app_dir, const char* data_dir) {
    for (const char* dir : {app_dir, data_dir}) {
        std::string path = std::string(dir) + "/" + NO_SHORTCUT_MARKER;
        // Append mode creates a missing file and leaves the content of an existing one alone, so
        // repeated calls succeed.
        file_ptr file(fopen(path.c_str(), "ab"));
        if (file) return 1;
    }
    return 0;
}
