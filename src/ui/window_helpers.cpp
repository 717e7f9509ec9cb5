#include "ui/window_helpers.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace {

constexpr int DESIGNED_CAPTION = 19;    // caption height the designed sizes include
constexpr int FIXED_FRAME = 3;          // frame of a window that cannot be resized
constexpr int SIZING_FRAME = 4;         // frame of a resizable window
constexpr int REFERENCE_HEIGHT = 21;    // designed height of a reference window
constexpr int DIALOG_FONT_PIXELS = 12;  // the platform's 9-point dialog font at 96 dpi

}  // namespace

void set_window_size(QWidget* window, int width, int height, bool resizable, QWidget* reference) {
    int frame = resizable ? SIZING_FRAME : FIXED_FRAME;
    int client_width = width - 2 * frame;
    int client_height = height - DESIGNED_CAPTION - 2 * frame;
    if (reference) client_height += reference->height() - REFERENCE_HEIGHT;
    if (resizable)
        window->resize(client_width, client_height);
    else
        window->setFixedSize(client_width, client_height);
}

void center_window(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    int x = area.x() + (area.width() - window->width()) / 2;
    int y = area.y() + (area.height() - window->height()) / 2;
    window->move(x, y < area.y() ? area.y() : y);
}

const QFont& dialog_font() {
    static const QFont font = [] {
        QFont f;
        f.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"),
                       QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                       QStringLiteral("WenQuanYi Micro Hei")});
        f.setPixelSize(DIALOG_FONT_PIXELS);
        f.setWeight(QFont::Normal);
        return f;
    }();
    return font;
}

void apply_dialog_font(QWidget* window) {
    window->setFont(dialog_font());
    for (QWidget* child : window->findChildren<QWidget*>()) child->setFont(dialog_font());
}

QString show_save_dialog(QWidget* owner, const QString& title, const QString& filter_text,
                         const QString& pattern) {
    QFileDialog dialog(owner, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter_text);
    QString suffix = pattern.section(QLatin1Char('.'), -1);
    if (pattern.contains(QLatin1Char('.')) && suffix != QLatin1String("*"))
        dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

QString folder_of(const QString& path) {
    int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

void open_web_page(const QString& address) {
    QDesktopServices::openUrl(QUrl(address));
}
