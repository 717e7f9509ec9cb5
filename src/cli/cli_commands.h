// Subcommands of baobei-cli. Each returns the process exit status.
#pragma once

// Exit statuses of baobei-cli (an end the desktop program makes with code -1 gives 255).
inline constexpr int CLI_STATUS_OK = 0;          // done; with --out every item is in the package
inline constexpr int CLI_STATUS_FAILED = 1;      // an error was shown, or no package was written
inline constexpr int CLI_STATUS_USAGE = 2;       // the command line was not understood
inline constexpr int CLI_STATUS_INCOMPLETE = 3;  // the package was written without some items

int cli_fetch(int argc,
              char** argv);  // fetch [--cookie TEXT] [--no-keep-alive] [--no-redirect] URL
int cli_fetch_image(int argc, char** argv);  // fetch-image URL FILE
int cli_copy(int argc,
             char** argv);  // copy [options] [--out F] (URL... | --from F | --category URL)
int cli_harvest(int argc, char** argv);  // harvest [--browser ...] CATEGORY_URL
int cli_check(int argc, char** argv);    // check PACKAGE.csv...
int cli_page_record(int argc, char** argv);  // page-record FILE...
