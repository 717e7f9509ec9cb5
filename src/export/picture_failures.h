// What an export counts about its pictures beyond each one's log line: failures for want of a
// connection in a row, so that an export whose image host has gone away asks whether to go on
// instead of running through every remaining picture against it; and the items that reach the
// package without a main picture, which the marketplace cannot list.
#pragma once

#include <string>

#include "export/export_session.h"
#include "net/image_fetcher.h"

// Pictures failed in a row for want of a connection before the export asks whether to go on.
inline constexpr int DEAD_HOST_FAILURES = 20;

// Counts one picture the worker takes (fetched now or ahead of it; not an address handled earlier
// in the export), in list order: `failure` is none for a stored picture or one the host answered
// for. At DEAD_HOST_FAILURES connection failures in a row it logs them and asks the stop
// question, holding the download pools while it is open; the count starts again after the
// answer. Yes or No set the export stopping (writing the finished items for Yes), Cancel goes on.
void picture_taken(export_session& run, image_failure failure);

// After `item` (the run's item in hand) is finished: counts and logs it when none of its main
// pictures was stored.
void item_finished(export_session& run, const export_item& item);

// The end box's sentence about the run's items without a main picture, with its paragraph break
// (GBK); empty when there are none.
std::string missing_main_sentence(const export_session& run);
