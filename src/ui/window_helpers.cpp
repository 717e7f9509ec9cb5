#include "ui/window_helpers.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/ui_text.h"
#include "util/log_sink.h"

namespace {

constexpr int DESIGNED_CAPTION = 19;    // caption height the designed sizes include
constexpr int FIXED_FRAME = 3;          // frame of a window that cannot be resized
constexpr int SIZING_FRAME = 4;         // frame of a resizable window
constexpr int REFERENCE_HEIGHT = 21;    // designed height of a reference window
constexpr int DIALOG_FONT_PIXELS = 12;  // the platform's 9-point dialog font at 96 dpi

// The desktop's opener of addresses and files.
constexpr const char* DESKTOP_OPENER = "xdg-open";

// A line in the log box (when the program has one) and on standard error.
void report(const QString& line) {
    fprintf(stderr, "%s\n", line.toUtf8().constData());
    log_line(to_gbk(line).c_str());
}

// Openers still running: kept reachable and never destroyed, since destroying a QProcess kills
// it, and an opener may stay as long as the browser it started.
std::vector<QProcess*>& running_openers() {
    static std::vector<QProcess*> openers;
    return openers;
}

// Runs the opener detached from the window; a start failure, a crash or a non-zero exit status
// is reported when it happens.
bool open_on_desktop(const QUrl& target, const QString& shown) {
    const QString opener = QStandardPaths::findExecutable(QLatin1String(DESKTOP_OPENER));
    if (opener.isEmpty()) {
        report(QStringLiteral("无法打开 %1：找不到 %2，请安装 xdg-utils。")
                   .arg(shown, QLatin1String(DESKTOP_OPENER)));
        return false;
    }
    auto* process = new QProcess();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    running_openers().push_back(process);
    auto finish = [process](const QString& line) {
        if (!line.isEmpty()) report(line);
        auto& openers = running_openers();
        openers.erase(std::remove(openers.begin(), openers.end(), process), openers.end());
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, shown, finish](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit)
                             finish(QStringLiteral("无法打开 %1：%2 异常结束")
                                        .arg(shown, QLatin1String(DESKTOP_OPENER)));
                         else if (code != 0)
                             finish(QStringLiteral("无法打开 %1：%2 返回 %3")
                                        .arg(shown, QLatin1String(DESKTOP_OPENER))
                                        .arg(code));
                         else
                             finish(QString());
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, shown, finish](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             finish(QStringLiteral("无法打开 %1").arg(shown));
                     });
    process->start(opener, {QString::fromUtf8(target.toEncoded())});
    return true;
}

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
        const QStringList wanted = {
            QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Noto Sans SC"), QStringLiteral("WenQuanYi Micro Hei")};
        // Only the families the machine has, in the same order: Qt looks for each missing one
        // again at every new size of the font. The font database needs the application object;
        // before it, every family stays.
        QStringList present;
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            for (const QString& family : wanted)
                if (QFontDatabase::hasFamily(family)) present.append(family);
        QFont f;
        f.setFamilies(present.isEmpty() ? wanted : present);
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

bool open_web_page(const QString& address) {
    return open_on_desktop(QUrl(address), address);
}

bool open_folder(const QString& folder) {
    return open_on_desktop(QUrl::fromLocalFile(folder), folder);
}

void bring_forward(QWidget* window) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}
