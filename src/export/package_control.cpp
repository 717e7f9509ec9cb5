#include "export/package_control.h"

// Placeholders until the package worker lands.
void package_worker_start() {}
void package_worker_pause_resume() {}
void package_worker_stop() {}
int package_worker_on_close() { return 1; }
void package_worker_join() {}
void package_worker_set_starter(package_thread_starter) {}
