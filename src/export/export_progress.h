// What the seller sees of an export's progress besides the log: the status bar's pace,
// "正在导出 N / M, 预计还需 T" (estimated as a load estimates its time left), and the progress
// bar, which counts items, the pictures stored within the item in hand as its fraction.
#pragma once

#include <cstdint>

struct progress_port;

// Units of the progress bar per item: the bar's range is items × this.
inline constexpr int EXPORT_PROGRESS_STEPS = 100;

class export_progress {
  public:
    // For `total` items, told to `port`; `now_ms` (null: the steady clock) gives the time the
    // estimate is made from.
    export_progress(progress_port* port, int total, int64_t (*now_ms)() = nullptr);

    // The bar's range and position 0, the time the estimate counts from.
    void start();
    // Item `position` (from 1) is reached: the pace with the time the items before it took,
    // the bar at the item's start.
    void reach(int position);
    // `stored` of the item's `count` pictures are stored: the bar within the item.
    void pictures(int stored, int count);
    // The item in hand is done: the bar at its end.
    void finished();
    // The run is over: the pace emptied, the bar at 0.
    void end();

  private:
    void show(int position_units);

    progress_port* port_;
    int total_;
    int64_t (*now_ms_)();
    int64_t started_ = 0;
    int position_ = 0;  // the item in hand, from 1; 0 before the first
    int shown_ = -1;    // the bar's last position
};
