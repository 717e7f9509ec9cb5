// The main window's commands that start and steer the package worker. Called on the GUI thread.
#pragma once

#include <pthread.h>

// "生成淘宝数据包(CSV)": starts the worker thread (it asks for the file itself).
void package_worker_start();
// "暂停" / "继续": holds the worker at its next gate, or lets it go on.
void package_worker_pause_resume();
// "停止": asks the stop question and acts on it.
void package_worker_stop();
// Closing the main window: returns 1 when the window may close (process ends with 0 at once),
// 0 when the running export handles the close itself (it ends the process when done).
int package_worker_on_close();

// Waits for the worker thread started last, if any (tests, the command line, shutdown).
void package_worker_join();
// Starts the worker's thread; returns 0 or an error number like pthread_create, which is the
// default. Tests replace it to see a failed start.
using package_thread_starter = int (*)(pthread_t* thread, void* (*run)(void*));
void package_worker_set_starter(package_thread_starter starter);
