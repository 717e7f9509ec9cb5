/*
 * Stands in for the user interface by turning each call into stored data that a test reads
 * afterwards. One mutex guards the records, so calls may come from worker threads while the test
 * asks through the methods. Questions to the user are answered at once from values the test sets
 * beforehand, so nothing blocks on input. Rows handed to the list belong to this object and are
 * freed with it.
 */
#include "support/recording_frontend.h"

#include <cstring>

#include "util/gbk.h"

recording_frontend::~recording_frontend() {
    for (item_row* row : rows) item_row_free(row);
}

// Pointers obtained earlier from list_row_at are dangling after this call.
void recording_frontend::clear_rows() {
    for (item_row* row : rows) item_row_free(row);
    rows.clear();
}

void recording_frontend::status_log(const char* text) {
    std::lock_guard<std::mutex> g(lock);
    log.emplace_back(text ? text : "");
}

void recording_frontend::list_append_row(item_row* row) {
    std::lock_guard<std::mutex> g(lock);
    rows.push_back(row);
    // Every appended row gets an empty status at the same time, so that a row's index also finds
    // its status.
    row_status.emplace_back();
}

int recording_frontend::list_row_count() {
    std::lock_guard<std::mutex> g(lock);
    return static_cast<int>(rows.size());
}

item_row* recording_frontend::list_row_at(int index) {
    std::lock_guard<std::mutex> g(lock);
    // An index outside the list gives null, so a caller can walk the rows until null.
    if (index < 0 || index >= static_cast<int>(rows.size())) return nullptr;
    return rows[index];
}

void recording_frontend::list_set_status(int index, const char* text) {
    std::lock_guard<std::mutex> g(lock);
    if (index >= 0 && index < static_cast<int>(row_status.size())) row_status[index] = text;
}

// There is no window to scroll, and the call leaves no record.
void recording_frontend::list_ensure_visible(int) {}

void recording_frontend::set_status_text(int part, const char* text) {
    std::lock_guard<std::mutex> g(lock);
    if (part < 0 || part > STATUS_PART_PACE) return;
    status_parts[part] = text ? text : "";
    // The status field holds just the latest text; the pace texts are also kept as a history, so a
    // test can check the ones in between.
    if (part == STATUS_PART_PACE) pace_texts.push_back(status_parts[part]);
}

// Takes no lock itself: both methods called here lock the mutex, which is not recursive, so
// holding it across them would deadlock.
void recording_frontend::show_row_count() {
    std::string text = std::to_string(list_row_count()) + gbk(" 个宝贝");
    set_status_text(0, text.c_str());
}

void recording_frontend::update_main_controls() {
    std::lock_guard<std::mutex> g(lock);
    update_calls++;
}

void recording_frontend::progress_set_range(int low, int high) {
    std::lock_guard<std::mutex> g(lock);
    progress_low = low;
    progress_high = high;
}

void recording_frontend::progress_set_pos(int pos) {
    std::lock_guard<std::mutex> g(lock);
    progress_pos = pos;
}

void recording_frontend::control_show(control_id id, bool shown_now) {
    std::lock_guard<std::mutex> g(lock);
    shown.emplace_back(static_cast<int>(id), shown_now);
}

void recording_frontend::control_enable(control_id id, bool enabled_now) {
    std::lock_guard<std::mutex> g(lock);
    enabled.emplace_back(static_cast<int>(id), enabled_now);
}

void recording_frontend::control_set_text(control_id id, const char* text) {
    std::lock_guard<std::mutex> g(lock);
    captions.emplace_back(static_cast<int>(id), text ? text : "");
}

int recording_frontend::get_check(control_id id) {
    std::lock_guard<std::mutex> g(lock);
    // The four option ids must be consecutive, starting at option_properties: that one reads
    // checks[0] and the id two higher reads checks[2]. Other ids count as unchecked.
    int i = static_cast<int>(id) - static_cast<int>(control_id::option_properties);
    return (i >= 0 && i < 4) ? checks[i] : 0;
}

void recording_frontend::set_window_title(const char* text) {
    std::lock_guard<std::mutex> g(lock);
    title = text ? text : "";
}

int recording_frontend::message_box(box_owner owner, const char* box_title, box_icon icon,
                                    box_buttons buttons, const char* text) {
    std::lock_guard<std::mutex> g(lock);
    boxes.push_back({owner, box_title ? box_title : "", icon, buttons, text ? text : ""});
    // The box is recorded before the answer is chosen. With no scripted answer left, an OK-only
    // box gets ANSWER_OK and other boxes get default_answer. Answers {5, 6} serve the next two
    // boxes in that order, and an OK-only box uses one up as well.
    if (answers.empty()) return buttons == box_buttons::ok ? ANSWER_OK : default_answer;
    int answer = answers.front();
    answers.pop_front();
    return answer;
}

int recording_frontend::show_save_dialog(const char*, const char*, const char*, char* path,
                                         int path_size, char* folder, int folder_size) {
    std::lock_guard<std::mutex> g(lock);
    save_dialogs++;
    // The terminating zero must fit too: a path_size of 10 takes a path of at most 9 bytes. A path
    // that is too long is reported like a cancelled dialog.
    if (save_path.empty() || static_cast<int>(save_path.size()) >= path_size) return 0;
    strcpy(path, save_path.c_str());
    if (folder) {
        // "/tmp/a.zip" gives the folder "/tmp"; "/a.zip" leaves nothing before the slash, so the
        // root is put in.
        std::string dir = save_path.substr(0, save_path.find_last_of('/'));
        if (dir.empty()) dir = "/";
        // The path buffer is already filled at this point, so a caller must go by the result and
        // not by the buffer.
        if (static_cast<int>(dir.size()) >= folder_size) return 0;
        strcpy(folder, dir.c_str());
    }
    return 1;
}

void recording_frontend::open_web_page(const char* address) {
    std::lock_guard<std::mutex> g(lock);
    opened_pages.emplace_back(address);
}

void recording_frontend::show_in_file_manager(const char* path) {
    std::lock_guard<std::mutex> g(lock);
    file_manager_paths.emplace_back(path);
}

// Unlike a real exit this returns, so the code after the call still runs in a test.
void recording_frontend::end_process(int exit_code) {
    std::lock_guard<std::mutex> g(lock);
    exit_codes.push_back(exit_code);
}

void recording_frontend::notify_loader_end(box_owner owner, int stopped) {
    std::lock_guard<std::mutex> g(lock);
    loader_ends.emplace_back(owner, stopped);
}

// The new row goes through list_append_row, which takes the lock and makes the list its owner.
void recording_frontend::add_row(const char* id, const char* row_title, const char* price) {
    list_append_row(item_row_new(id, row_title, price));
}

// Compares whole lines, not parts of them; the expected text must be GBK, as gbk() gives it.
bool recording_frontend::logged(const std::string& gbk_text) {
    std::lock_guard<std::mutex> g(lock);
    for (const std::string& line : log)
        if (line == gbk_text) return true;
    return false;
}

std::string gbk(const char* utf8_text) {
    return gbk_from_utf8(utf8_text);
}
std::string utf8(const std::string& gbk_text) {
    return utf8_from_gbk(gbk_text.c_str());
}
