// For the first-window benchmark's child programs: writes one byte to the file descriptor named
// by BENCH_PAINT_FD when the first widget of a shown window is painted, then steps aside.
#pragma once

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdlib>

class first_paint_reporter : public QObject {
  public:
    // Watches every event of the application; nothing when BENCH_PAINT_FD is not set.
    first_paint_reporter() {
        const char* fd = getenv("BENCH_PAINT_FD");
        fd_ = fd ? atoi(fd) : -1;
        if (fd_ >= 0) qApp->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (fd_ >= 0 && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window()->isVisible()) {
            const char painted = 'p';
            (void)!write(fd_, &painted, 1);
            close(fd_);
            fd_ = -1;
            qApp->removeEventFilter(this);
        }
        return false;
    }

  private:
    int fd_ = -1;
};
