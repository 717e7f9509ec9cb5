// The windows that stand for the dialog box owners: a dialog registers itself here when it opens,
// and the front end looks it up to show a worker's box over it and to pass it the item loader's
// end notification. Kept apart so that neither the dialogs nor the front end include the other.
// GUI thread only.
#pragma once

#include <functional>

#include "common/frontend.h"

class QWidget;

// Makes `window` the window of `owner` (a dialog; not the main window) and has the loader's end
// notification for `owner` call `on_loader_end` while the window exists. Replaces an earlier
// registration of `owner`.
void register_dialog_owner(box_owner owner, QWidget* window, std::function<void()> on_loader_end);

// The registered window of `owner`; null when none was registered or it is gone.
QWidget* dialog_owner_window(box_owner owner);

// Passes the loader's end notification to the window of `owner`; nothing when it is gone.
void notify_dialog_owner(box_owner owner);
