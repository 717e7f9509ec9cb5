// Subcommands of baobei-cli. Each returns the process exit status.
#pragma once

int cli_fetch(int argc,
              char** argv);  // fetch [--cookie TEXT] [--no-keep-alive] [--no-redirect] URL
int cli_fetch_image(int argc, char** argv);  // fetch-image URL FILE
int cli_copy(int argc, char** argv);  // copy [options] [--out PACKAGE.csv] (URL... | --from FILE)
