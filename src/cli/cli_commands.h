// Subcommands of baobei-cli. Each returns the process exit status.
#pragma once

// Exit statuses of baobei-cli (an end the desktop program makes with code -1 gives 255).
inline constexpr int CLI_STATUS_OK = 0;          // done; with --out every item is in the package
inline constexpr int CLI_STATUS_FAILED = 1;      // an error was shown, or no package was written
inline constexpr int CLI_STATUS_USAGE = 2;       // the command line was not understood
inline constexpr int CLI_STATUS_INCOMPLETE = 3;  // the package was written without some items
inline constexpr int CLI_STATUS_FATAL = 255;     // what the desktop program ends with as -1

// The status of a command that ends where the desktop program would end with `exit_code`: -1
// is CLI_STATUS_FATAL, and a 0 that ends the command before its job is done is
// CLI_STATUS_FAILED.
inline int cli_status_of_end(int exit_code) {
    if (exit_code == 0) return CLI_STATUS_FAILED;
    return exit_code < 0 ? CLI_STATUS_FATAL : exit_code;
}

int cli_fetch(int argc,
              char** argv);  // fetch [--cookie TEXT] [--no-keep-alive] [--no-redirect] URL
int cli_fetch_image(int argc, char** argv);  // fetch-image URL FILE
int cli_copy(int argc,
             char** argv);  // copy [options] [--out F] (URL... | --from F | --category URL)
int cli_harvest(int argc, char** argv);  // harvest [--browser ...] CATEGORY_URL
int cli_check(int argc, char** argv);    // check PACKAGE.csv...
int cli_page_record(int argc, char** argv);  // page-record FILE...
