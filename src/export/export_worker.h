// The export worker: downloads the pictures of every item of its job, rewrites their
// descriptions and picture lists, and writes the data package. It reaches the user only through
// the job's ports, shows each row's progress in the list's status column, and obeys the export's
// control (a pause or an open stop question holds it at the gate between pictures and items; a
// stop ends it after the picture in hand). With more than one connection the pictures of the
// coming items are downloaded and normalised ahead of it on two pools (picture_prefetch), while
// it still acts on them in the job's order.
#pragma once

#include "export/export_job.h"

class export_control;
class item_list;
class store;

// Runs one export on the calling thread, start to end, on `control` (the caller's, idle; idle
// again when this returns). `list` (may be null) shows each row's status; `items` is where the
// rows are read once each and the rewritten texts written. Never ends the process: the result
// says when the program should end.
export_result export_run(const export_job& job, export_control& control, item_list* list,
                         store& items, const export_ports& ports);

// Pictures the export shrinks at once: one per core, as far as the pictures' memory budget goes
// (`picture_memory_mb`, the setting PICTURE_MEMORY_MB; 0: the machine's default), which it sets.
int export_normalisers(int picture_memory_mb);
