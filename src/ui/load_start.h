// Starting an item load from a dialog: the load runs on its own thread with its questions over
// the dialog, and its end reaches the dialog on the GUI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;
class workspace;
struct prompt_port;

// Starts the load of `ids` into `space`; `on_end` runs on the GUI thread when it has ended (not
// when the dialog is gone by then). A load that cannot start: the box over `dialog` and the
// program ends ("启动工作线程失败"), or, when the list may not change now, nothing. A load that
// could not store an item ends the program with its box. True when the load runs.
bool start_dialog_load(QWidget* dialog, workspace& space, std::vector<std::string> ids,
                       prompt_port* asker, std::function<void()> on_end);
