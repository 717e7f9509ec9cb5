// Fills the printf-style address templates of the settings without handing a settings text to
// printf as a format: each conversion is checked against the value it receives.
#pragma once

#include <initializer_list>
#include <string>

// One value for a template conversion.
struct template_value {
    char kind;  // 'd' integer, 'f' floating point, 's' text
    long long integer;
    double number_value;
    const char* text_value;

    static template_value integer_of(long long v) { return {'d', v, 0, nullptr}; }
    static template_value number(double v) { return {'f', 0, v, nullptr}; }
    static template_value text(const char* v) { return {'s', 0, 0, v}; }
};

// Fills `tmpl` with `values`. `kinds` names the conversions the template must hold, in order
// ("fss": a floating point number, then two texts); "%%" is a literal "%". Returns the filled
// address, or an empty text when the template's conversions differ from `kinds` (a broken
// setting), so the caller treats it as an address that cannot be fetched.
std::string fill_url_template(const char* tmpl, const char* kinds,
                              std::initializer_list<template_value> values);
