// The menu command "打开数据包": a file dialog for .csv files (starting in the folder of the
// last package opened), then the package's items read into the workspace's list off the GUI
// thread, with the lines read on the progress bar.
#pragma once

#include <QString>
#include <functional>

class QProgressBar;
class QWidget;
class workspace;

// Lines read between two updates of the progress bar.
inline constexpr long OPEN_PACKAGE_PROGRESS_STEP = 100;

// Asks for a package (the dialog over `owner`) and opens it, the lines read on `bar`. Refused
// with a box while an export runs or another package is being read.
void open_package_command(QWidget* owner, workspace& space, QProgressBar* bar);
// Starts reading the package at `path` and returns at once; `done` runs on the GUI thread when
// the reading has ended. False (and nothing started) while an export runs or another package is
// being read.
bool open_package_file(workspace& space, QProgressBar* bar, const QString& path,
                       std::function<void()> done = {});
// Stops the reading of a package, if one runs: the reading ends after the item in hand (the
// batch in hand stored and listed whole), and this returns when its thread has ended and its
// end has been taken. Events other than the user's are served meanwhile.
void stop_package_reading(workspace& space);
