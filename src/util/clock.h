// The program's clock: Unix seconds, replaceable in tests (freshness rules, log stamps).
#pragma once

#include <ctime>

time_t clock_now();
// Installs a replacement clock; null restores the system clock.
void clock_set_source(time_t (*source)());
