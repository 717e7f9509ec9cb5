// The rules request to the vendor's service, made until a reply has been received once.
#pragma once

#include <string>

struct http_result;

// harvest_rules_address filled with the version, service_code and the URL-encoded
// service_account; empty when the template does not take exactly a number and two texts.
std::string harvest_rules_request_address();

// Requests the rules with `fetch` (no cookie) unless they are kept already, converts the reply
// from UTF-8 and keeps its fields for the process. When harvest_rules_address names a file
// (names_local_file; a relative path lies in the program's folder) the file is read instead,
// bounded as a reply is. 1 the rules are kept; -1 the request failed, with the fetch's message
// (GBK) in *error_message, or the file cannot be read, or the reply cannot be read as rules
// (harvest_rules_readable) or one of its patterns does not compile (the rule named, with
// PCRE2's message), with "无法读取采集规则：" and the reason.
[[nodiscard]] int harvest_rules_fetch(http_result* (*fetch)(const char* address,
                                                            const char* cookie),
                                      std::string* error_message);
