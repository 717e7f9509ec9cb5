// A failure message of the reply reader whose printf format the compiler checks against the
// argument types it declares: a format that does not fit them, or a call that passes other
// types, does not compile. Internal to the reply reader and its two clients.
#pragma once

#include <concepts>
#include <type_traits>

// The conversion an argument type needs: 'd' int (%d, %i), 'u' unsigned (%u, %x, %X),
// 'L' long long (%lld), 'g' double (%g, %f, %e), 's' const char* (%s).
template <class T>
consteval char reply_conversion_of() {
    if constexpr (std::same_as<T, int>) return 'd';
    if constexpr (std::same_as<T, unsigned>) return 'u';
    if constexpr (std::same_as<T, long long>) return 'L';
    if constexpr (std::same_as<T, double>) return 'g';
    if constexpr (std::same_as<T, const char*>) return 's';
    static_assert(std::same_as<T, int> || std::same_as<T, unsigned> || std::same_as<T, long long> ||
                      std::same_as<T, double> || std::same_as<T, const char*>,
                  "no printf conversion is checked for this type");
    return '\0';
}

// The conversion of the printf directive that starts after a '%' at `p` ('\0' for one that is
// not checked, such as "*" widths or "%n"); *end is set past the directive.
consteval char reply_directive(const char* p, const char** end) {
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p;
    }
    int longs = 0;
    while (*p == 'l') ++longs, ++p;
    *end = *p ? p + 1 : p;
    switch (*p) {
        case 'd':
        case 'i':
            return longs == 0 ? 'd' : longs == 2 ? 'L' : '\0';
        case 'u':
        case 'x':
        case 'X':
            return longs == 0 ? 'u' : '\0';
        case 'g':
        case 'f':
        case 'e':
            return longs == 0 ? 'g' : '\0';
        case 's':
            return longs == 0 ? 's' : '\0';
        default:
            return '\0';
    }
}

// Whether the conversions of `format` are, in order, exactly `conversions` (letters as above),
// or whether it has none: a fixed text that leaves the failure's details out.
consteval bool reply_format_fits(const char* format, const char* conversions) {
    const char* next = conversions;
    for (const char* p = format; *p != '\0';) {
        if (*p++ != '%') continue;
        if (*p == '%') {
            ++p;
            continue;
        }
        char conversion = reply_directive(p, &p);
        if (conversion == '\0' || conversion != *next) return false;
        ++next;
    }
    return *next == '\0' || next == conversions;
}

// Called only where a format does not fit its arguments: not constexpr, so the compiler stops.
inline void reply_format_does_not_fit_its_arguments() {}

// One failure: the result the client reports and a UTF-8 printf format (converted to GBK when
// the message is written) taking arguments of the types A, in order, or none of them.
template <class... A>
struct reply_message {
    int result;          // a kind of http_get, or a result of fetch_image
    const char* format;  // UTF-8, of static storage

    consteval reply_message(int result_, const char* format_) : result(result_), format(format_) {
        const char conversions[] = {reply_conversion_of<A>()..., '\0'};
        if (!reply_format_fits(format_, conversions)) reply_format_does_not_fit_its_arguments();
    }
};

// An argument as a message takes it: a text the caller may change is still a text.
template <class B>
using reply_argument = std::conditional_t<std::same_as<B, char*>, const char*, B>;

// Whether a message of types A may be written with arguments of types B (as passed by value):
// the same types, in the same order, with no conversion between them.
template <class Message, class... B>
inline constexpr bool reply_arguments_fit = false;
template <class... A, class... B>
inline constexpr bool reply_arguments_fit<reply_message<A...>, B...> = [] {
    if constexpr (sizeof...(A) != sizeof...(B)) {
        return false;
    } else {
        return (std::same_as<A, reply_argument<B>> && ...);
    }
}();
