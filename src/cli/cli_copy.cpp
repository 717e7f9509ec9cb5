// baobei-cli copy: the desktop program's start-up without windows, then the items of every source
// in the order of the arguments: the Add Items path (recognition and the item loading worker),
// or with --category the Add Category path (the direct harvest and the loader); packages
// (--package); saved item pages (--page-file); and, with --out, the package export.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "acquire/add_items.h"
#include "app/harvest_console.h"
#include "app/startup.h"
#include "app/startup_exchange.h"
#include "cli/cli_commands.h"
#include "cli/cli_export.h"
#include "cli/cli_harvest.h"
#include "cli/cli_page_files.h"
#include "cli/cli_page_source.h"
#include "cli/cli_ports.h"
#include "common/settings.h"
#include "common/settings_rules.h"
#include "harvest/category_commands.h"
#include "harvest/harvest_state.h"
#include "model/export_rules.h"
#include "util/gbk.h"
#include "workspace/workspace.h"

namespace {

// Where items come from, in the order of the arguments.
enum class source_kind {
    addresses,   // the address arguments, --from or --category: one source, where first named
    package,     // --package IN.csv
    page_files,  // a run of --page-file FILE options, read together
};
struct copy_source {
    source_kind kind;
    std::vector<std::string> files;  // the package, or the page files
};

struct copy_options {
    failure_answer on_failure = failure_answer::skip;
    dead_host_answer on_dead_host = dead_host_answer::stop;
    std::string out_path;
    std::string from_file;
    std::string addresses;  // the address arguments, one a line
    std::string category;   // --category: the items of this category address
    std::vector<copy_source> sources;
    std::string source;      // --source vendor|page over ITEM_SOURCE; "" none
    int columns = 0;         // --columns: 60 or 67 over the settings file; 0 none
    export_options options;  // the switches; columns and full_size_pictures from the settings
    // Export rule options, over the settings file: (settings field, UTF-8 value) in order.
    std::vector<std::pair<std::string app_settings::*, std::string>> rules;
    std::vector<std::string>
        title_replace;    // --title-replace values; given: they replace the file's
    std::string refusal;  // why a rule option was refused (UTF-8)
};

// An export rule option with a value, and the settings field it stands for.
struct rule_option {
    const char* name;
    std::string app_settings::*field;
};

const rule_option rule_options[] = {
    {"--price-factor", &app_settings::price_factor},
    {"--price-add", &app_settings::price_add},
    {"--price-round", &app_settings::price_round},
    {"--title-prefix", &app_settings::title_prefix},
    {"--title-suffix", &app_settings::title_suffix},
    {"--stock", &app_settings::stock},
};

const char* const USAGE =
    "usage: baobei-cli copy [--on-failure retry|skip|cancel] [--on-dead-host stop|continue]\n"
    "                       [--out PACKAGE.csv]\n"
    "                       [--no-properties] [--no-sku-images] [--no-wireless-desc]\n"
    "                       [--keep-links] [--price-factor X] [--price-add X]\n"
    "                       [--price-round none|0.1|1|.9] [--title-replace OLD=NEW]...\n"
    "                       [--title-prefix TEXT] [--title-suffix TEXT] [--stock N]\n"
    "                       [--keep-thumbnails] [--columns 60|67] [--package IN.csv]...\n"
    "                       [--page-file FILE]... [--source vendor|page]\n"
    "                       [URL... | --from FILE | --category CATEGORY_URL]\n";

int usage() {
    fputs(USAGE, stderr);
    return CLI_STATUS_USAGE;
}

// 1 when `arg` is an export rule option taking `value` (a refused value noted), else 0.
int parse_rule_option(const char* arg, const char* value, copy_options* out) {
    std::string refusal;
    if (strcmp(arg, "--title-replace") == 0) {
        title_replacement replacement;
        refusal = parse_title_replacement(value, &replacement);
        out->title_replace.emplace_back(value);
    } else {
        const rule_option* option = nullptr;
        for (const rule_option& o : rule_options)
            if (strcmp(arg, o.name) == 0) option = &o;
        if (!option) return 0;
        // An empty stock in the settings file means "unchanged"; an option must name a number.
        refusal = option->field == &app_settings::stock && !*value
                      ? std::string("库存必须是 0 到 999999 之间的整数")
                      : check_rule_setting(option->field, value);
        out->rules.emplace_back(option->field, value);
    }
    if (!refusal.empty() && out->refusal.empty())
        out->refusal = std::string(arg) + " " + value + ": " + refusal;
    return 1;
}

// The rules and options of the export: the settings read at start-up, with the command's rule
// options and switches over them.
export_settings chosen_export(const copy_options& options) {
    app_settings values = settings();
    if (options.columns) values.PACKAGE_COLUMNS = options.columns;
    for (const auto& [field, value] : options.rules) values.*field = value;
    if (!options.title_replace.empty()) values.title_replace = options.title_replace;
    export_settings chosen;
    // Refused values were reported at start-up (the file's) or before it (the options').
    (void)export_settings_from(values, &chosen, nullptr);
    chosen.options.properties = options.options.properties;
    chosen.options.sku_images = options.options.sku_images;
    chosen.options.wireless_desc = options.options.wireless_desc;
    chosen.options.remove_links = options.options.remove_links;
    return chosen;
}

// The addresses are one source, standing where the first of them was named.
void note_addresses(copy_options* out) {
    for (const copy_source& source : out->sources)
        if (source.kind == source_kind::addresses) return;
    out->sources.push_back({source_kind::addresses, {}});
}

// Page files next to each other are read together: a description's file follows its page's.
void add_page_file(const char* file, copy_options* out) {
    if (out->sources.empty() || out->sources.back().kind != source_kind::page_files)
        out->sources.push_back({source_kind::page_files, {}});
    out->sources.back().files.emplace_back(file);
}

// 1 known flag handled (the index moved past its value), 0 not a flag of copy.
int parse_flag(int argc, char** argv, int* i, copy_options* out) {
    const char* arg = argv[*i];
    struct option_switch {
        const char* name;
        bool export_options::*choice;
    };
    static const option_switch switches[] = {
        {"--no-properties", &export_options::properties},
        {"--no-sku-images", &export_options::sku_images},
        {"--no-wireless-desc", &export_options::wireless_desc},
        {"--keep-links", &export_options::remove_links},
    };
    for (const option_switch& s : switches) {
        if (strcmp(arg, s.name) == 0) {
            out->options.*s.choice = false;
            return 1;
        }
    }
    if (strcmp(arg, "--keep-thumbnails") == 0) {
        out->rules.emplace_back(&app_settings::full_size_pictures, "0");
        return 1;
    }
    if (*i + 1 >= argc) return 0;
    const char* value = argv[*i + 1];
    if (parse_rule_option(arg, value, out)) {
        ++*i;
        return 1;
    }
    if (strcmp(arg, "--out") == 0) {
        out->out_path = value;
    } else if (strcmp(arg, "--from") == 0) {
        out->from_file = value;
        note_addresses(out);
    } else if (strcmp(arg, "--category") == 0) {
        out->category = value;
        note_addresses(out);
    } else if (strcmp(arg, "--package") == 0) {
        out->sources.push_back({source_kind::package, {value}});
    } else if (strcmp(arg, "--page-file") == 0) {
        add_page_file(value, out);
    } else if (strcmp(arg, "--source") == 0) {
        item_source_kind kind;
        if (!item_source_of(value, &kind)) return 0;
        out->source = value;
    } else if (strcmp(arg, "--columns") == 0) {
        if (strcmp(value, "60") == 0) {
            out->columns = PACKAGE_COLUMNS_60;
        } else if (strcmp(value, "67") == 0) {
            out->columns = PACKAGE_COLUMNS_67;
        } else {
            return 0;
        }
    } else if (strcmp(arg, "--on-failure") == 0) {
        if (strcmp(value, "retry") == 0) {
            out->on_failure = failure_answer::retry;
        } else if (strcmp(value, "skip") == 0) {
            out->on_failure = failure_answer::skip;
        } else if (strcmp(value, "cancel") == 0) {
            out->on_failure = failure_answer::cancel;
        } else {
            return 0;
        }
    } else if (strcmp(arg, "--on-dead-host") == 0) {
        if (strcmp(value, "stop") == 0) {
            out->on_dead_host = dead_host_answer::stop;
        } else if (strcmp(value, "continue") == 0) {
            out->on_dead_host = dead_host_answer::go_on;
        } else {
            return 0;
        }
    } else {
        return 0;
    }
    ++*i;
    return 1;
}

// 1 parsed, 0 usage error.
int parse_copy_options(int argc, char** argv, copy_options* out) {
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            if (!parse_flag(argc, argv, &i, out)) return 0;
        } else {
            out->addresses += std::string(argv[i]) + "\n";
            note_addresses(out);
        }
    }
    // Addresses come from the arguments, a file or a category: one of them at most, and with
    // packages or page files, none at all.
    int sources = !out->addresses.empty() + !out->from_file.empty() + !out->category.empty();
    return sources == 1 || (sources == 0 && !out->sources.empty());
}

// The address text (UTF-8) from the arguments or the file; 0 when the file cannot be read.
int read_addresses(const copy_options& options, std::string* text) {
    if (options.from_file.empty()) {
        *text = options.addresses;
        return 1;
    }
    std::ifstream file(options.from_file, std::ios::binary);
    if (!file) return 0;
    std::ostringstream content;
    content << file.rdbuf();
    *text = content.str();
    return 1;
}

// Start-up as in the desktop program, its log lines printed; then the startup exchange. The
// command goes on, or ends with the outcome's code.
startup_outcome start_up(workspace& space, const ports& to_user) {
    startup_report report;
    if (startup_prepare(space, to_user, &report) < 0) return {false, -1, ""};
    for (const std::string& line : report.log_lines) cli_print_log_line(line);
    const startup_outcome outcome = startup_exchange(to_user);
    // The log goes to standard output; why the program stops belongs on standard error too.
    if (!outcome.failure.empty()) print_error_lines(outcome.failure.c_str());
    return outcome;
}

// What the sources came to so far.
struct copy_tally {
    int requested = 0;        // items asked for
    bool missing = false;     // a source could not be read whole: its items count as not written
    bool not_loaded = false;  // an item asked for could not be loaded (skipped, not found)
};

// Loads `ids` (counted as asked for) from `source` (null: the one ITEM_SOURCE names).
// CLI_STATUS_OK to go on, else the status the command ends with.
int load_ids(workspace& space, cli_ports& front, std::vector<std::string> ids, item_source* source,
             copy_tally* tally) {
    tally->requested += static_cast<int>(ids.size());
    front.items_requested = tally->requested;
    const load_result loaded = space.run_load(std::move(ids), front.loader_questions(), source);
    if (loaded.end == load_end::fatal) {
        (void)front.ask(notice("错误", box_icon::error, loaded.fatal_text));
        return CLI_STATUS_FATAL;
    }
    tally->not_loaded = tally->not_loaded || !loaded.failed.empty();
    return loaded.end == load_end::stopped ? CLI_STATUS_FAILED : CLI_STATUS_OK;
}

// The address source: the ids of the category, or of the address text; then their load.
int take_addresses(workspace& space, cli_ports& front, const copy_options& options,
                   const std::string& text, copy_tally* tally) {
    std::vector<std::string> ids;
    if (!options.category.empty()) {
        category_harvest harvest;
        if (!cli_run_harvest(&front, options.category, &harvest)) return CLI_STATUS_FAILED;
        ids = category_ids(harvest);
    } else if (add_items_outcome outcome = add_items_collect(gbk_from_utf8(text.c_str()), &ids);
               outcome != add_items_outcome::ids) {
        const char* warning = add_items_warning(outcome);
        fprintf(stderr, "copy: %s\n", warning ? utf8_from_gbk(warning).c_str() : "no ids");
        return CLI_STATUS_FAILED;
    }
    return load_ids(space, front, std::move(ids), nullptr, tally);
}

int take_source(workspace& space, cli_ports& front, const copy_options& options,
                const std::string& text, const copy_source& source, copy_tally* tally) {
    switch (source.kind) {
        case source_kind::addresses:
            return take_addresses(space, front, options, text, tally);
        case source_kind::package: {
            const package_import_result imported = space.import_package(source.files[0]);
            tally->requested += imported.added + imported.refused;
            tally->missing = tally->missing || !imported.read;
            return CLI_STATUS_OK;
        }
        case source_kind::page_files: {
            page_files_read read;
            cli_read_page_files(source.files, front.all().log, &read);
            tally->requested += read.refused;
            tally->missing = tally->missing || read.refused > 0;
            return load_ids(space, front, read.records.ids(), &read.records, tally);
        }
    }
    return CLI_STATUS_OK;
}

}  // namespace

int cli_copy(int argc, char** argv) {
    copy_options options;
    if (!parse_copy_options(argc, argv, &options)) return usage();
    if (!options.refusal.empty()) {
        fprintf(stderr, "copy: %s\n", options.refusal.c_str());
        return CLI_STATUS_USAGE;
    }
    std::string text;
    if (!read_addresses(options, &text)) {
        fprintf(stderr, "copy: cannot read %s\n", options.from_file.c_str());
        return CLI_STATUS_FAILED;
    }
    // Start-up changes the current folder to the program's: relative paths are fixed before.
    for (copy_source& source : options.sources)
        for (std::string& file : source.files) file = cli_absolute_path(file);
    const std::string out_path = cli_absolute_path(options.out_path);

    // Outlives the workspace's loads: the offscreen browser program, started at the first page.
    cli_page_source pages;
    cli_ports front;
    front.on_failure = options.on_failure;
    front.on_dead_host = options.on_dead_host;
    if (!options.out_path.empty()) {
        // Refused before anything is loaded or downloaded for a package that could not be written.
        const std::string refusal = out_path_refusal(out_path);
        if (!refusal.empty()) {
            fprintf(stderr, "copy: --out %s: %s\n", options.out_path.c_str(), refusal.c_str());
            return CLI_STATUS_FAILED;
        }
    }
    front.summary_due = !options.out_path.empty();
    workspace space(front.all());
    const startup_outcome started = start_up(space, front.all());
    if (!started.go_on) return front.finish(cli_status_of_end(started.exit_code));
    const export_settings chosen = chosen_export(options);
    item_source_kind kind;
    if (item_source_of(options.source, &kind)) settings_set_item_source(kind);
    space.set_page_source(&pages);

    // Each source in turn: an item an earlier one listed is not added again.
    copy_tally tally;
    for (const copy_source& source : options.sources) {
        const int status = take_source(space, front, options, text, source, &tally);
        if (status != CLI_STATUS_OK) return front.finish(status);
    }
    front.items_requested = tally.requested;
    int status = options.out_path.empty()
                     ? CLI_STATUS_OK
                     : cli_export_package(space, front, out_path, chosen.options, chosen.rules);
    // Items of a source that could not be read are items asked for and not in the package.
    if (tally.missing && status == CLI_STATUS_OK)
        status = options.out_path.empty() ? CLI_STATUS_FAILED : CLI_STATUS_INCOMPLETE;
    // Without a package, an item asked for and not loaded is what the status tells a script.
    if (tally.not_loaded && status == CLI_STATUS_OK && options.out_path.empty())
        status = CLI_STATUS_INCOMPLETE;
    return front.finish(status);
}
