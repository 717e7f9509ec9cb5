// The pause gate of the package worker: the worker stops at it between images and between
// items, and the threads that download and shrink pictures ahead of it stop at it before each
// piece of work, while package_worker_state is 2 (paused), so that a paused export issues no
// download and no cache update until it is resumed or stopped.
#pragma once

#include <atomic>

// Worker side: returns at once unless the export is paused; then holds until it is not.
void package_gate_wait();
// Long work of the worker asks here between steps: holds while paused; 0 when the export is
// stopping (the work in hand is then abandoned), else 1.
int package_gate_go_on();
// The threads working ahead of the worker: as package_gate_wait, counted apart, and let go too
// when `released` is set (followed by package_gate_open).
void package_gate_hold_pool(const std::atomic<bool>& released);
// Command side: call after changing package_worker_state away from 2, to let the worker go.
void package_gate_open();
// 1 while the worker is held at the gate (tests use it to know the worker is parked).
int package_gate_holding();
// How many threads working ahead of the worker are held at the gate (tests).
int package_gate_pool_holding();
