// Preloaded into the programs bench_first_window starts (LD_PRELOAD): as the application object
// is made, watches its events and writes one byte to the file descriptor named by
// BENCH_PAINT_FD when the first widget of a shown window is painted.
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdlib>

namespace {

class first_paint_reporter : public QObject {
  public:
    explicit first_paint_reporter(int fd) : QObject(qApp), fd_(fd) {
        qApp->installEventFilter(this);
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
    int fd_;
};

void watch_first_paint() {
    const char* fd = getenv("BENCH_PAINT_FD");
    if (fd) new first_paint_reporter(atoi(fd));  // goes with the application object
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watch_first_paint)
