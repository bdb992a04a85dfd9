// Values are written as the shortest decimal that reads back as the same
// float, so a value copied from the output gives the bits the library saw;
// prices of pivots with the tick's decimals where those read back the same.
#ifndef ZIGZAG_HOST_NUMBER_FORMAT_H
#define ZIGZAG_HOST_NUMBER_FORMAT_H

#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>

namespace host {

// Room for the longest shortest float: sign, 9 digits, point, exponent.
constexpr int kFloatChars = 24;

inline char *appendFloat(char *out, float v) {
    return std::to_chars(out, out + kFloatChars, v).ptr;
}

inline std::string formatFloat(float v) {
    char buf[kFloatChars];
    return std::string(buf, appendFloat(buf, v));
}

// A price with the tick's decimals (178.80 for a tick of 0.01) when that
// text reads back as the same float, else the shortest decimal that does;
// decimals below zero ask for the shortest.
inline std::string formatPrice(float v, int decimals) {
    if (decimals >= 0) {
        // Sign, the 39 digits of the largest float, the point, the decimals.
        std::string text(42 + static_cast<std::size_t>(decimals), '\0');
        char *first = text.data(), *last = first + text.size();
        const auto written = std::to_chars(first, last, v, std::chars_format::fixed, decimals);
        float back = 0;
        if (written.ec == std::errc() &&
            std::from_chars(first, written.ptr, back).ec == std::errc() && back == v) {
            text.resize(static_cast<std::size_t>(written.ptr - first));
            return text;
        }
    }
    return formatFloat(v);
}

}  // namespace host

#endif
