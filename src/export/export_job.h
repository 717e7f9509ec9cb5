// One export as a value in and a result out: the job names the rows to export (a snapshot of
// the list taken when the export starts, in the list's order), the options and rules in force,
// and where the package goes; the result says what became of them. Nothing of the export lives
// on the list's rows or is read back from the window while it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ports.h"
#include "model/export_options.h"
#include "model/export_rules.h"

struct ptr_array;

// A row of the list the export takes.
struct export_entry {
    int place = 0;      // its place in the list when the export started (for its status)
    std::string id;     // the item id (GBK)
    std::string title;  // as listed (GBK)
};

struct export_job {
    std::string package_path;  // the chosen file (UTF-8); ".csv" is added when it lacks it
    std::string folder;        // the folder it was chosen in (UTF-8)
    export_options options;
    export_rules rules;
    std::vector<export_entry> entries;  // in the order the package's lines follow
    // The property ids the package may carry (the startup exchange's list); null: none.
    const ptr_array* property_filter = nullptr;
    std::string windows_folder;  // PACKAGE_WINDOWS_FOLDER: the seller tool's folder, or ""
    int connections = 1;         // pictures downloaded at once; 1: on the export's thread
    int normalisers = 1;         // pictures shrunk at once at most
    // The clock the time left is estimated by, in milliseconds; null: the steady clock.
    int64_t (*now_ms)() = nullptr;
};

// An item that did not reach the package, and why (GBK, as the log says it).
struct export_refusal {
    std::string id;
    std::string reason;
};

enum class export_outcome {
    written,      // the package file is in place
    not_written,  // no package: the path was refused, or the export stopped without writing
    fatal,        // a failure the program cannot pass (see end_program)
};

struct export_result {
    export_outcome outcome = export_outcome::not_written;
    std::string package;   // the package file written (UTF-8)
    int written = 0;       // item lines in the package
    int without_main = 0;  // of those, the lines without a main picture
    std::vector<export_refusal> refused;
    // Set when the program is to end now with this exit code: after a failure it cannot pass
    // (-1), when its folders could not be made (0), or when the window was closed during the
    // export and its question answered (0).
    std::optional<int> end_program;
    bool show_folder = false;  // the end box was answered Yes: show the package's folder
};

// Who hears of an export: its log, its questions and boxes, the progress bar, and the window
// that shows its buttons (told at every change of state; may be null).
struct export_ports {
    log_port* log = nullptr;
    prompt_port* prompt = nullptr;
    progress_port* progress = nullptr;
    run_port* runs = nullptr;
};
