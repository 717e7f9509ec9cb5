/*
 * Builds the text that groups idle connections by endpoint.
 */
#include "net/idle_pool.h"

std::string pool_key(const char* host, int port) {
    // std::string cannot take null; a null host gives ":80".
    return std::string(host ? host : "") + ":" + std::to_string(port);
}
