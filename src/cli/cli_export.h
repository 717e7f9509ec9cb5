// The export half of `baobei-cli copy --out`: runs the package worker over the loaded items.
#pragma once

struct cli_frontend;

// Runs the package worker on the calling thread with `front` as the front end: its rows are the
// items, its out_path answers the save dialog (missing folders above it are made), its options
// the four check boxes. The front end in force before is restored; front->items_written holds
// the item lines written. Returns the exit status: CLI_STATUS_OK when the package holds every
// item asked for, CLI_STATUS_INCOMPLETE when it was written without some, CLI_STATUS_FAILED
// when it was not written or an error box was shown.
int cli_export_package(cli_frontend* front);
