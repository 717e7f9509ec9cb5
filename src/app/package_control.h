// The main window's commands that start and steer the package worker. Called on the GUI thread.
#pragma once

#include <pthread.h>

#include <mutex>

#include "export/export_control.h"

// The main window's export: its state and the worker's thread. Owned by the main window, which
// outlives every run it starts.
struct package_run {
    export_control control;
    std::mutex thread_lock;  // guards the two below
    pthread_t thread{};
    bool joinable = false;  // a thread was started and not yet joined
};

// "生成淘宝数据包(CSV)": starts the worker thread on `run` (it asks for the file itself).
void package_worker_start(package_run* run);
// "暂停" / "继续": holds the worker at its next gate, or lets it go on.
void package_worker_pause_resume(package_run* run);
// "停止": asks the stop question, holding a running export while it is open, and acts on it.
void package_worker_stop(package_run* run);
// Closing the main window: returns 1 when the window may close (process ends with 0 at once),
// 0 when the running export handles the close itself (it ends the process when done).
int package_worker_on_close(package_run* run);

// Waits for the worker thread started last on `run`, if any (tests, shutdown).
void package_worker_join(package_run* run);
// Starts the worker's thread; returns 0 or an error number like pthread_create, which is the
// default. Tests replace it to see a failed start.
using package_thread_starter = int (*)(pthread_t* thread, void* (*run)(void*), void* argument);
void package_worker_set_starter(package_thread_starter starter);
