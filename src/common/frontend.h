// The one interface through which start-up, the workers and the commands reach the user.
// The Qt main window implements it by running each call on the GUI thread and waiting for it;
// tests implement it with a recording fake; the command line with plain output.
// All texts are GBK.
#pragma once

struct item_row;

// The status bar part that shows the loading pace while items load.
inline constexpr int STATUS_PART_PACE = 2;

// Who owns a question or notice box.
enum class box_owner { none, main_window, add_items_dialog, add_category_dialog };
enum class box_icon { information, warning, error, question };
enum class box_buttons { ok, yes_no, yes_no_cancel };
// Answers, numbered as the platform's dialog results.
enum box_answer { ANSWER_OK = 1, ANSWER_CANCEL = 2, ANSWER_YES = 6, ANSWER_NO = 7 };

// The main window's buttons and commands a worker shows, hides or enables.
enum class control_id {
    add_items = 36101,
    add_category = 36102,
    select_all = 36104,
    invert_selection = 36105,
    delete_selected = 36106,
    export_addresses = 36107,
    clear_items = 36108,
    option_properties = 36111,     // "下载宝贝属性"
    option_sku_images = 36112,     // "下载规格图片"
    option_wireless_desc = 36113,  // "下载手机端宝贝描述"
    option_remove_links = 36114,   // "删除宝贝描述中链接"
    generate_package = 36115,
    pause = 36116,
    stop = 36117,
    close_command = 1,  // the window's close box / system menu close item
};

struct frontend {
    virtual ~frontend() = default;

    // Appends "%H:%M:%S text" to the log box (emptied first near its limit).
    virtual void status_log(const char* text) = 0;

    // Item list. The list owns its rows; list_append_row takes ownership.
    virtual void list_append_row(item_row* row) = 0;
    virtual int list_row_count() = 0;
    virtual item_row* list_row_at(int index) = 0;
    virtual void list_set_status(int index, const char* text) = 0;
    virtual void list_ensure_visible(int index) = 0;

    // Status bar part 0 ("%d 个宝贝"), 1 (the selection, the loader's position) and
    // STATUS_PART_PACE (the loading pace, empty when no load runs); and the enabling rules with
    // the selection text.
    virtual void set_status_text(int part, const char* text) = 0;
    virtual void show_row_count() = 0;
    virtual void update_main_controls() = 0;

    // Progress bar.
    virtual void progress_set_range(int low, int high) = 0;
    virtual void progress_set_pos(int pos) = 0;

    // Buttons and check boxes the package worker drives.
    virtual void control_show(control_id id, bool shown) = 0;
    virtual void control_enable(control_id id, bool enabled) = 0;
    virtual void control_set_text(control_id id, const char* text) = 0;
    virtual int get_check(control_id id) = 0;
    virtual void set_window_title(const char* text) = 0;

    // A modal box; returns a box_answer.
    virtual int message_box(box_owner owner, const char* title, box_icon icon, box_buttons buttons,
                            const char* text) = 0;
    // Asks for a file to write. Returns 1 with the UTF-8 path (and its folder) filled, 0 when
    // cancelled. `filter_text` is the display text, `pattern` like "*.csv".
    virtual int show_save_dialog(const char* title, const char* filter_text, const char* pattern,
                                 char* path, int path_size, char* folder, int folder_size) = 0;
    // Opens an address in the user's web browser; a local path in the file manager.
    virtual void open_web_page(const char* address) = 0;
    virtual void show_in_file_manager(const char* path) = 0;

    // Ends the process with this exit code. Tests record the call instead.
    virtual void end_process(int exit_code) = 0;

    // The end notifications of the item loading worker to the dialog that started it
    // (stopped 0: all done; 1: stopped).
    virtual void notify_loader_end(box_owner owner, int stopped) = 0;
};

// The process-wide front end, set once at start-up (and by tests).
frontend* app_frontend();
void set_app_frontend(frontend* front);
