/*
 * Keeps whatever the code under test sends through its ports, and answers its questions from
 * values the test set beforehand. A single mutex covers the records, and each port method holds it
 * for its whole body, so calls may come from several threads. The mutex is not recursive, so a
 * method holding it must not call another that locks. Texts stay in GBK as received; only log_text
 * converts them.
 */
#include "support/recording_ports.h"

#include "util/gbk.h"

ports recording_ports::all() {
    // The same object serves as each port through a different base class, so it must outlive the
    // returned set.
    return {this, this, this, this, this, this};
}

void recording_ports::log(const std::string& text) {
    std::lock_guard<std::mutex> g(lock);
    log_lines.push_back(text);
}

answer recording_ports::ask(const prompt& question) {
    std::lock_guard<std::mutex> g(lock);
    boxes.push_back(
        {question.title, question.icon, question.buttons, question.text, question.preferred});
    // Scripted answers go first, even for a box that only has an OK button, so such a box uses up
    // an entry if the script is not empty.
    if (answers.empty()) return question.buttons == box_buttons::ok ? answer::ok : default_answer;
    const answer given = answers.front();
    answers.pop_front();
    return given;
}

void recording_ports::set_status(status_part part, const std::string& text) {
    std::lock_guard<std::mutex> g(lock);
    const int index = static_cast<int>(part);
    status_parts[index] = text;
    // The slot in status_parts is overwritten by each call, so the pace texts are also kept here
    // in sequence.
    if (part == status_part::pace) pace_texts.push_back(text);
}

void recording_ports::set_range(int low, int high) {
    std::lock_guard<std::mutex> g(lock);
    progress_low = low;
    progress_high = high;
}

void recording_ports::set_pos(int pos) {
    std::lock_guard<std::mutex> g(lock);
    progress_pos = pos;
}

bool recording_ports::choose_save_path(const save_request&, std::string* path,
                                       std::string* folder) {
    std::lock_guard<std::mutex> g(lock);
    // Counted before the cancel test, so a cancelled choice shows up too; the output strings are
    // then left untouched.
    save_dialogs++;
    if (save_path.empty()) return false;
    *path = save_path;
    // "/tmp/a/x.db" gives the folder "/tmp/a"; "/x.db" leaves an empty string, which becomes "/".
    std::string dir = save_path.substr(0, save_path.find_last_of('/'));
    *folder = dir.empty() ? "/" : dir;
    return true;
}

void recording_ports::open_address(const std::string& address) {
    std::lock_guard<std::mutex> g(lock);
    opened_pages.push_back(address);
}

void recording_ports::show_in_file_manager(const std::string& path) {
    std::lock_guard<std::mutex> g(lock);
    file_manager_paths.push_back(path);
}

void recording_ports::set_title(const std::string& text) {
    std::lock_guard<std::mutex> g(lock);
    title = text;
}

void recording_ports::run_changed() {
    std::lock_guard<std::mutex> g(lock);
    run_changes++;
}

bool recording_ports::logged(const std::string& gbk_text) {
    std::lock_guard<std::mutex> g(lock);
    for (const std::string& line : log_lines)
        if (line == gbk_text) return true;
    return false;
}

bool recording_ports::logged_part(const std::string& gbk_fragment) {
    std::lock_guard<std::mutex> g(lock);
    for (const std::string& line : log_lines)
        if (line.find(gbk_fragment) != std::string::npos) return true;
    return false;
}

std::string recording_ports::log_text() {
    std::lock_guard<std::mutex> g(lock);
    std::string text;
    for (const std::string& line : log_lines) text += utf8_from_gbk(line.c_str()) + "\n";
    return text;
}
