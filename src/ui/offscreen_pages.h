// The page source's visits for the command line, in the offscreen browser program: requests
// read one line at a time ("ID ADDRESS"), each page visited in a page of the program's browser
// profile nobody sees, each answer written at once (acquire/page_visit_wire.h). A page that
// needs the user is answered as such; the command line stops its load there.
#pragma once

#include <cstdio>

#include "ui/page_collector.h"

// Serves requests from `in` until its end: 0 then; 1 when a line is no request (or longer than
// PAGE_WIRE_LINE_MAX), which ends the service. Needs the application object.
int offscreen_page_visits(FILE* in, FILE* out, const page_visit_limits& limits);
