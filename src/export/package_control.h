// The main window's commands that start and steer the package worker. Called on the GUI thread.
#pragma once

// "生成淘宝数据包(CSV)": starts the worker thread (it asks for the file itself).
void package_worker_start();
// "暂停" / "继续": holds the worker at its next gate, or lets it go on.
void package_worker_pause_resume();
// "停止": asks the stop question and acts on it.
void package_worker_stop();
// Closing the main window: returns 1 when the window may close (process ends with 0 at once),
// 0 when the running export handles the close itself.
int package_worker_on_close();
