// The reference vendor service (baobei-vendor) run for one test on 127.0.0.1, on a free port.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct vendor_service {
    std::string base;  // "http://127.0.0.1:PORT" once started
    int port = 0;
    pid_t pid = -1;

    vendor_service() = default;
    ~vendor_service();
    vendor_service(const vendor_service&) = delete;
    vendor_service& operator=(const vendor_service&) = delete;

    // Starts the service on `catalogue_dir`, with `options` added to its command line, and waits
    // for its "listening on" line. 1 started, 0 failed (the program missing, refusing the command
    // line or no line within a few seconds).
    int start(const std::string& catalogue_dir, const std::vector<std::string>& options = {});
    // Ends the service and waits for it; safe when not running.
    void stop();
};

constexpr int RAW_GET_TIMEOUT_MS = 20000;

// An item record as the service serves it (items/ID.json), with every key the client needs;
// `image` names a picture of the catalogue's www/img folder as its one main picture.
std::string plain_item_json(const std::string& id, const std::string& title,
                            const std::string& image = "");

// Bytes the image fetcher takes for a picture and the package stores as they are: a GIF
// signature, far below the size limit. An item with one as its main picture is listable.
std::string small_picture_bytes();

// The built service program (BAOBEI_BINARY_DIR/service/baobei-vendor).
std::string vendor_program();
// The demo catalogue of the source tree.
std::string demo_catalogue();

// One GET of `path` over a fresh connection to 127.0.0.1:`port`, reading until the server
// closes (or RAW_GET_TIMEOUT_MS passes without a byte). Fills the status code and the body; 0 when
// no reply came.
int raw_get(int port, const std::string& path, int* status, std::string* body,
            std::string* head = nullptr);
