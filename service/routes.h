// The routes of the reference vendor service.
#pragma once

#include <string>

#include "catalogue.h"

namespace httplib {
class Server;
}

// The answer to an item id that the catalogue does not hold.
std::string item_not_found_json();
// Registers /startup, /item, /item.htm, /rules, /r.asp, /shop/ and the static files. `cat` must
// outlive the server.
void install_routes(httplib::Server& server, const catalogue& cat);
