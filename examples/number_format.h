// Prices are written as the shortest decimal that reads back as the same
// float, so a value copied from the output gives the bits the library saw.
#ifndef ZIGZAG_HOST_NUMBER_FORMAT_H
#define ZIGZAG_HOST_NUMBER_FORMAT_H

#include <charconv>
#include <string>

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

}  // namespace host

#endif
