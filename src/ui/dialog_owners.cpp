/*
 * Maps a dialog box owner to its window and loader callback in one shared table. The window is
 * held weakly, so an entry outlives its window and then reads as null.
 */
#include "ui/dialog_owners.h"

#include <QPointer>
#include <QWidget>
#include <map>

namespace {

struct dialog_owner {
    QPointer<QWidget> window;
    std::function<void()> on_loader_end;
};

std::map<box_owner, dialog_owner>& owners() {
    static std::map<box_owner, dialog_owner> registered;
    return registered;
}

}  // namespace

void register_dialog_owner(box_owner owner, QWidget* window, std::function<void()> on_loader_end) {
    owners()[owner] = dialog_owner{window, std::move(on_loader_end)};
}

QWidget* dialog_owner_window(box_owner owner) {
    auto found = owners().find(owner);
    return found == owners().end() ? nullptr : found->second.window.data();
}

void notify_dialog_owner(box_owner owner) {
    auto found = owners().find(owner);
    // The callback may refer to its window, so it must not run once that window is gone.
    if (found == owners().end() || !found->second.window || !found->second.on_loader_end) return;
    found->second.on_loader_end();
}
