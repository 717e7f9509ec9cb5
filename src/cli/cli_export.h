// The export half of `baobei-cli copy --out`: runs the package worker over the loaded items.
#pragma once

struct cli_frontend;

// Runs the package worker on the calling thread with `front` as the front end: its rows are the
// items, its out_path answers the save dialog (missing folders above it are made), its options
// the four check boxes. The front end in force before is restored; front->items_written holds
// the item lines written. Returns CLI_STATUS_OK when the package was written, CLI_STATUS_FAILED
// when not; cli_frontend::finish turns a written package into the command's status (an error box
// shown, items missing).
int cli_export_package(cli_frontend* front);
