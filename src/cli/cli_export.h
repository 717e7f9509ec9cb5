// The export half of `baobei-cli copy --out`: runs the package worker over the loaded items.
#pragma once

struct cli_frontend;

// Runs the package worker on the calling thread with `front` as the front end: its rows are the
// items, its out_path answers the save dialog, its options the four check boxes. The front end
// in force before is restored. Returns the exit status: 0 when the package was written.
int cli_export_package(cli_frontend* front);
