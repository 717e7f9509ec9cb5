// The pause gate of the package worker: the worker stops at it between images and between
// items while package_worker_state is 2 (paused), so that a paused export issues no download
// and no cache update until it is resumed or stopped.
#pragma once

// Worker side: returns at once unless the export is paused; then holds until it is not.
void package_gate_wait();
// Long work of the worker asks here between steps: holds while paused; 0 when the export is
// stopping (the work in hand is then abandoned), else 1.
int package_gate_go_on();
// Command side: call after changing package_worker_state away from 2, to let the worker go.
void package_gate_open();
// 1 while the worker is held at the gate (tests use it to know the worker is parked).
int package_gate_holding();
