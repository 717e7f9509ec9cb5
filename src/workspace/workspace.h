// The workspace: the one item list, the store it is kept in and the runs that change them (an
// item load, an export, a package import). The desktop window and the command line each hold
// one; nothing below them owns items. See the notes at the top of workspace/README.md for the
// rules that hold across the room.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "acquire/item_loader.h"
#include "acquire/item_source.h"
#include "acquire/load_run.h"
#include "common/ports.h"
#include "export/export_control.h"
#include "export/export_job.h"
#include "model/item_list.h"
#include "store/store.h"
#include "workspace/package_import.h"

// What a command would change in the list.
enum class list_change_kind {
    add,             // items come (a load, "添加宝贝", "添加宝贝分类")
    remove,          // delete, clear, undo of a removal
    order,           // a sort
    edit,            // an item's values in the store and its texts in the list
    export_rows,     // an export starts ("生成淘宝数据包(CSV)", "导出选中的宝贝")
    import_package,  // a package is opened ("打开数据包")
};

// Why a change may not be made now.
enum class list_block {
    none,            // it may
    export_running,  // an export runs (or waits for its file to be chosen)
    import_running,  // a package is being read
    load_running,    // items load
};

// How a start of a run went.
enum class run_start {
    started,        // it runs (on its own thread)
    refused,        // the list may not change now (may_change says why); nothing started
    thread_failed,  // its thread could not be started: a failure the program cannot pass
};

// What closing the window means during an export.
enum class close_answer {
    close_now,         // no export runs, or it ended meanwhile: the window may close
    after_the_export,  // the export ends first, writing or not as answered, then the program
    keep_open,         // the question was cancelled: the export goes on, the window stays
};

// The export's phase, as the window shows its buttons.
enum class export_phase {
    idle,      // no export
    choosing,  // its file is being chosen (the generate button waits)
    running,   // downloading
    paused,    // held by "暂停"
    asking,    // the stop question is open over it
    stopping,  // a stop is answered: it ends after the picture in hand
    writing,   // the package file is being written
};

// What an export is asked to do.
struct export_request {
    std::vector<int> places;  // the rows to export (any order); empty: every row
    export_options options;
    export_rules rules;
    // The package file (UTF-8); empty: asked through the file port when the export starts.
    std::string path;
};

// Starts a thread running `run(argument)`; 0 when it runs, else an error number like
// pthread_create's (which is the default). Tests replace it to see a failed start.
using thread_starter = int (*)(pthread_t* thread, void* (*run)(void*), void* argument);

class workspace : list_observer {
  public:
    explicit workspace(const ports& to_user);
    // Waits for the export and package threads; a load that still runs is stopped first.
    ~workspace() override;
    workspace(const workspace&) = delete;
    workspace& operator=(const workspace&) = delete;

    item_list& list() { return list_; }
    store& items() { return store_; }
    const ports& to_user() const { return ports_; }

    // The one answer to "may the list change now?".
    list_block may_change(list_change_kind kind) const;

    // --- item loads (the Add Items and Add Category dialogs, the command line) ---
    load_run& load() { return load_; }
    // Loads `ids` on a thread of its own, asking `asker` about items that cannot be loaded;
    // `on_end` (may be empty) hears the result on that thread, last. The records come from
    // `source`, or, when it is null, from the source ITEM_SOURCE names when the load starts.
    run_start start_load(std::vector<std::string> ids, prompt_port* asker,
                         std::function<void(const load_result&)> on_end,
                         item_source* source = nullptr);
    // The same on the calling thread.
    load_result run_load(std::vector<std::string> ids, prompt_port* asker,
                         item_source* source = nullptr);
    // The front end's page source, which loads take while ITEM_SOURCE is page (null: none; such
    // a load fails at its first item). It outlives every load that takes it.
    void set_page_source(item_source* source) { page_source_ = source; }
    // The source ITEM_SOURCE names now: the page source, or null for the vendor's.
    item_source* chosen_source();

    // --- exports ---
    export_control& export_control_state() { return export_; }
    export_phase phase() const;
    // Starts the export on a thread of its own; the file is asked for there (through the file
    // port) unless the request names it. `on_end` (may be empty) hears the result on that
    // thread, last; it is not called when the file choice was cancelled (then nothing ran).
    run_start start_export(export_request request,
                           std::function<void(const export_result&)> on_end);
    // The same on the calling thread; `path` must be set.
    export_result run_export(export_request request);
    // "暂停" / "继续".
    void pause_or_resume();
    // "停止": asks the stop question, holding a running export while it is open, and acts on it.
    void stop_export();
    // The window's close box during an export: asks the stop question and acts on it.
    close_answer close_requested();
    // Waits for the export's thread (tests, shutdown).
    void join_export();
    // What the export started last was asked for.
    const export_request& export_requested() const { return export_request_; }
    void set_thread_starter(thread_starter starter);

    // --- package imports ---
    bool importing() const { return importing_.load(); }
    // Reads the package on a thread of its own; `lines_read` hears the line of each item read,
    // `on_end` the result, both on that thread (either may be empty).
    run_start start_import(const std::string& path, std::function<void(long line)> lines_read,
                           std::function<void(const package_import_result&)> on_end);
    // The same on the calling thread.
    package_import_result import_package(const std::string& path);
    // Asks a running import to stop after the item in hand (the batch in hand stored whole).
    void cancel_import() { cancel_import_ = true; }
    // Waits for the import's thread once it has ended (call after its on_end was heard).
    void join_import();

    // --- the kept list ---
    // Shows the list kept in the store ("已恢复 N 个宝贝"); from then on every change of the list
    // is due to be kept.
    void restore_list();
    // Whether a change is not kept yet; writes the list into the store now when one is not.
    bool list_save_due() const { return save_due_.load(); }
    void save_list();

  private:
    void list_changed(const list_change& change) override;
    void changed() const;
    export_job job_of(const export_request& request, const std::string& path,
                      const std::string& folder) const;
    export_result finish_export(const export_job& job);
    static void* export_thread(void* self);
    static void* import_thread(void* self);

    ports ports_;
    item_list list_;
    store store_;
    load_run load_;
    export_control export_;
    std::atomic<bool> choosing_{false};  // an export's thread runs before its control does
    std::atomic<bool> importing_{false};
    std::atomic<bool> cancel_import_{false};
    std::atomic<bool> keeping_{false};  // list changes are due to be kept (after restore_list)
    std::atomic<bool> save_due_{false};
    thread_starter starter_;
    item_source* page_source_ = nullptr;
    unavailable_source no_page_source_;
    std::mutex threads_lock_;  // guards the threads below
    pthread_t export_thread_{};
    bool export_joinable_ = false;
    pthread_t import_thread_{};
    bool import_joinable_ = false;
    // What the threads run with, set before each starts.
    export_request export_request_;
    std::function<void(const export_result&)> export_end_;
    std::string import_path_;
    std::function<void(long)> import_lines_;
    std::function<void(const package_import_result&)> import_end_;
};
