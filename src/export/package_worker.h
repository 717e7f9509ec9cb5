// The package worker: asks where to save the package, downloads every listed item's images,
// rewrites its descriptions and picture list, and writes the data package. It reaches the
// windows only through app_frontend(), and obeys the export's control (a pause or an open stop
// question holds it at the gate between images and items; a stop ends it after the image in
// hand). With DOWNLOAD_CONNECTIONS
// above 1 the pictures of the coming items are downloaded and normalised ahead of it on two
// pools (image_prefetch), while it still acts on them in list order.
#pragma once

class export_control;

// Runs one export on the calling thread, start to end, on `control` (the caller's, idle; idle
// again when this returns).
// Returns 1 when the package file was written, with its number of item lines in `items_written`
// and of those without a main picture in `items_without_main` (either may be null; 0 otherwise);
// 0 when it was not (save dialog cancelled, path refused, stopped without writing); -1 after a
// fatal end (end_process was called).
int package_worker_run(export_control* control, int* items_written = nullptr,
                       int* items_without_main = nullptr);
