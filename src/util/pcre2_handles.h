// PCRE2 objects (8-bit code units) that free themselves: the one set of deleters for the library.
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <memory>

struct pcre2_code_deleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct pcre2_match_data_deleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct pcre2_match_context_deleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
using pcre2_code_ptr = std::unique_ptr<pcre2_code, pcre2_code_deleter>;
using pcre2_match_data_ptr = std::unique_ptr<pcre2_match_data, pcre2_match_data_deleter>;
using pcre2_match_context_ptr = std::unique_ptr<pcre2_match_context, pcre2_match_context_deleter>;
