/*
 * Runs item loads, exports and package imports over one list and its store, and refuses a run that
 * would disturb another. Each start function asks may_change first. An export or import then joins
 * its previous thread, puts what the new thread will read into members and starts it, and the
 * thread reports through the stored callback. The blocking variants share the same job building
 * but do not ask may_change. The object also observes its own list: after restore_list a kept
 * change marks the list as due, and save_list writes it.
 */
#include "workspace/workspace.h"

#include <algorithm>

#include "common/settings.h"
#include "common/shared_state.h"
#include "export/export_worker.h"
#include "store/kept_list.h"
#include "util/gbk.h"

namespace {

int default_starter(pthread_t* thread, void* (*run)(void*), void* argument) {
    return pthread_create(thread, nullptr, run, argument);
}

}  // namespace

workspace::workspace(const ports& to_user)
    : ports_(to_user),
      starter_(default_starter),
      no_page_source_(gbk_from_utf8("这个程序没有宝贝网页来源 (ITEM_SOURCE = page)")) {
    (void)list_.add_observer(this);
}

// Both threads work on this object through a raw pointer, so they are joined before any member is
// destroyed.
workspace::~workspace() {
    (void)load_.request_stop();
    // Set before the join below, so that a running import can end early instead of reading its
    // whole package first.
    cancel_import();
    join_export();
    join_import();
    list_.remove_observer(this);
}

void workspace::changed() const {
    if (ports_.runs) ports_.runs->run_changed();
}

list_block workspace::may_change(list_change_kind kind) const {
    // While the file is being chosen export_ is still idle, so choosing_ has to be tested too.
    const bool exporting = export_.state() != export_state::idle || choosing_.load();
    const bool loading = load_.state() != load_state::idle;
    switch (kind) {
        case list_change_kind::add:
        case list_change_kind::remove:
        case list_change_kind::order:
        case list_change_kind::edit:
            // A package being read only appends: the rows before its own stay where they are.
            if (exporting) return list_block::export_running;
            if (loading) return list_block::load_running;
            return list_block::none;
        case list_change_kind::export_rows:
        case list_change_kind::import_package:
            // An export would take part of a growing list; a second package would read the
            // list the first one is still adding to.
            if (exporting) return list_block::export_running;
            if (importing()) return list_block::import_running;
            if (loading) return list_block::load_running;
            return list_block::none;
    }
    // Reached only by a value outside the enumeration, since every case above returns.
    return list_block::none;
}

// --- loads ---

item_source* workspace::chosen_source() {
    if (settings().ITEM_SOURCE != item_source_kind::page) return nullptr;
    // A page setting without a page source must not give null, because null means the vendor's
    // source.
    return page_source_ ? page_source_ : &no_page_source_;
}

run_start workspace::start_load(std::vector<std::string> ids, prompt_port* asker,
                                std::function<void(const load_result&)> on_end,
                                item_source* source) {
    // A load counts as an add, so an export or another load refuses it, while a running import
    // does not.
    if (may_change(list_change_kind::add) != list_block::none) return run_start::refused;
    load_job job{std::move(ids), &list_,          &store_,     &load_,           ports_.log,
                 asker,          ports_.progress, ports_.runs, std::move(on_end)};
    job.source = source ? source : chosen_source();
    // A negative answer is a failed thread and 1 a running load. Anything else becomes refused, so
    // a load turned down by the loader looks like one turned down by may_change.
    const int started = item_loader_start(std::move(job));
    if (started < 0) return run_start::thread_failed;
    return started == 1 ? run_start::started : run_start::refused;
}

load_result workspace::run_load(std::vector<std::string> ids, prompt_port* asker,
                                item_source* source) {
    load_job job{std::move(ids), &list_,          &store_,     &load_, ports_.log,
                 asker,          ports_.progress, ports_.runs, {}};
    job.source = source ? source : chosen_source();
    return item_loader_run(std::move(job));
}

// --- exports ---

export_phase workspace::phase() const {
    switch (export_.state()) {
        case export_state::idle:
            // The control knows nothing of an export whose file is still being chosen; only
            // choosing_ tells that apart from no export.
            return choosing_.load() ? export_phase::choosing : export_phase::idle;
        case export_state::paused:
            return export_phase::paused;
        case export_state::asking:
            return export_phase::asking;
        case export_state::stopping:
            // Writing takes precedence over stopping and running, but not over paused or asking,
            // which return before it is looked at.
            return export_.writing() ? export_phase::writing : export_phase::stopping;
        case export_state::running:
            break;
    }
    return export_.writing() ? export_phase::writing : export_phase::running;
}

export_job workspace::job_of(const export_request& request, const std::string& path,
                             const std::string& folder) const {
    export_job job;
    job.package_path = path;
    job.folder = folder;
    job.options = request.options;
    job.rules = request.rules;
    // One local list serves the bounds check and the lookups, so a place that passes the check
    // fits the rows it is read from.
    const std::vector<list_item> rows = list_.rows();
    std::vector<int> places = request.places;
    if (places.empty())
        for (int r = 0; r < static_cast<int>(rows.size()); r++) places.push_back(r);
    // The rows the list has, in its order, each once.
    std::sort(places.begin(), places.end());
    // unique drops only neighbours that are equal, hence the sort before it. With 5 rows, places
    // 4, 1, 4, -1, 9 become -1, 1, 4, 9, and the loop below keeps 1 and 4.
    places.erase(std::unique(places.begin(), places.end()), places.end());
    // Places that all lie outside the list give a job without entries, not the whole list, because
    // only an empty request was filled in above.
    for (int place : places)
        if (place >= 0 && place < static_cast<int>(rows.size()))
            job.entries.push_back({place, rows[static_cast<size_t>(place)].id,
                                   rows[static_cast<size_t>(place)].title});
    job.property_filter = property_filter_list;
    job.windows_folder = settings().PACKAGE_WINDOWS_FOLDER;
    job.connections = settings().DOWNLOAD_CONNECTIONS;
    job.normalisers = export_normalisers(settings().PICTURE_MEMORY_MB);
    return job;
}

export_result workspace::finish_export(const export_job& job) {
    const export_ports to{ports_.log, ports_.prompt, ports_.progress, ports_.runs};
    export_result result = export_run(job, export_, &list_, store_, to);
    if (result.show_folder && ports_.shell) ports_.shell->show_in_file_manager(result.package);
    return result;
}

export_result workspace::run_export(export_request request) {
    std::string folder = request.path;
    const size_t slash = folder.rfind('/');
    // "out.csv" gives ".", "/out.csv" gives "/" and "/home/a/out.csv" gives "/home/a".
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    return finish_export(job_of(request, request.path, folder));
}

void* workspace::export_thread(void* self) {
    auto* w = static_cast<workspace*>(self);
    std::string path = w->export_request_.path, folder;
    bool chosen = !path.empty();
    if (chosen) {
        const size_t slash = path.rfind('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    } else if (w->ports_.files) {
        const save_request ask{"淘宝数据包(CSV) 保存到...", "csv文件 (*.csv)", "csv"};
        chosen = w->ports_.files->choose_save_path(ask, &path, &folder);
    }
    // Also taken when the request has no path and there is no file port to ask.
    if (!chosen) {
        // Cleared before changed(), so that whoever asks phase() on that signal no longer sees
        // choosing.
        w->choosing_ = false;
        w->changed();
        return nullptr;
    }
    // The rows are read while choosing_ is still set, so may_change refuses edits until the job
    // has its own entries.
    const export_job job = w->job_of(w->export_request_, path, folder);
    w->choosing_ = false;
    const export_result result = w->finish_export(job);
    // The callback runs while this thread is still joinable. It must not call join_export or
    // start_export, which would make the thread join itself.
    if (w->export_end_) w->export_end_(result);
    return nullptr;
}

run_start workspace::start_export(export_request request,
                                  std::function<void(const export_result&)> on_end) {
    if (may_change(list_change_kind::export_rows) != list_block::none) return run_start::refused;
    // The button comes back only when the previous export has ended; reap its thread.
    join_export();
    // Locked only after join_export, which takes the same non-recursive mutex.
    std::lock_guard<std::mutex> hold(threads_lock_);
    export_request_ = std::move(request);
    export_end_ = std::move(on_end);
    // Set before the thread starts: the thread clears it, and setting it afterwards could
    // overwrite that and leave the export choosing for good.
    choosing_ = true;
    changed();
    if (starter_(&export_thread_, export_thread, this) != 0) {
        choosing_ = false;
        changed();
        return run_start::thread_failed;
    }
    // Set only once a thread exists, since joining a pthread_t that was never started is
    // undefined.
    export_joinable_ = true;
    return run_start::started;
}

void workspace::join_export() {
    // Held through the join, so a second caller waits and then finds nothing left to join. The
    // thread body must therefore never take this lock.
    std::lock_guard<std::mutex> hold(threads_lock_);
    if (!export_joinable_) return;
    pthread_join(export_thread_, nullptr);
    export_joinable_ = false;
}

void workspace::set_thread_starter(thread_starter starter) {
    starter_ = starter ? starter : default_starter;
}

// --- imports ---

void* workspace::import_thread(void* self) {
    auto* w = static_cast<workspace*>(self);
    const package_import_result result = w->import_package(w->import_path_);
    // Cleared before the callback, which thus already sees importing() false.
    w->importing_ = false;
    w->changed();
    if (w->import_end_) w->import_end_(result);
    return nullptr;
}

run_start workspace::start_import(const std::string& path,
                                  std::function<void(long line)> lines_read,
                                  std::function<void(const package_import_result&)> on_end) {
    if (may_change(list_change_kind::import_package) != list_block::none) return run_start::refused;
    // The previous import may still be inside its callback although importing_ is false. Joining
    // it first keeps the members it uses from being replaced under it.
    join_import();
    std::lock_guard<std::mutex> hold(threads_lock_);
    import_path_ = path;
    import_lines_ = std::move(lines_read);
    import_end_ = std::move(on_end);
    // A cancel left over from an earlier import would otherwise apply to this one.
    cancel_import_ = false;
    importing_ = true;
    changed();
    if (starter_(&import_thread_, import_thread, this) != 0) {
        importing_ = false;
        changed();
        return run_start::thread_failed;
    }
    import_joinable_ = true;
    return run_start::started;
}

package_import_result workspace::import_package(const std::string& path) {
    import_job job;
    job.path = path;
    job.list = &list_;
    job.items = &store_;
    job.log = ports_.log;
    job.prompt = ports_.prompt;
    job.lines_read = import_lines_;
    // The job gets the flag's address, so a cancel_import from another thread reaches it while it
    // runs.
    job.cancel = &cancel_import_;
    // The leading :: picks the free function; the plain name would find this method.
    return ::import_package(job);
}

void workspace::join_import() {
    std::lock_guard<std::mutex> hold(threads_lock_);
    if (!import_joinable_) return;
    pthread_join(import_thread_, nullptr);
    import_joinable_ = false;
}

// --- the kept list ---

void workspace::restore_list() {
    std::vector<kept_item> rows;
    if (store_list_load(store_, &rows) == 1) {
        std::vector<list_item> listed;
        for (const kept_item& row : rows)
            listed.push_back(make_list_item(row.id, row.title, row.price));
        list_.append(std::move(listed));
        if (!rows.empty())
            ports_.log->log(
                gbk_from_utf8(("已恢复 " + std::to_string(rows.size()) + " 个宝贝").c_str()));
    }
    // Keeping is switched on last, so that filling the list from the store does not itself count
    // as a change to be kept. It is switched on even when nothing was loaded.
    save_due_ = false;
    keeping_ = true;
}

void workspace::save_list() {
    // The flag is cleared before the rows are read. A change that arrives during the save sets it
    // again and goes into the next one, where clearing it afterwards would lose that change.
    if (!save_due_.exchange(false)) return;
    std::vector<kept_item> rows;
    for (const list_item& row : list_.rows()) rows.push_back({row.id, row.title, row.price});
    (void)store_list_save(store_, rows);
}

void workspace::list_changed(const list_change& change) {
    // Only marks the list as due, so many changes between two calls of save_list cost one write.
    if (keeping_ && change.kept) save_due_ = true;
}
