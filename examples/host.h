// What every part of the sample host shares: how it gives up and how it
// warns. A failure ends the program with one line on stderr before anything
// has been written to stdout.
#ifndef ZIGZAG_HOST_HOST_H
#define ZIGZAG_HOST_HOST_H

#include <cstdio>
#include <string>

namespace host {

struct Failure {
    std::string message;
    int exitCode;
};

[[noreturn]] inline void fail(const std::string &message, int exitCode = 1) {
    throw Failure{message, exitCode};
}

[[noreturn]] inline void usageError(const std::string &message) {
    fail(message + " (see --help)", 2);
}

inline void note(const std::string &message) {
    std::fprintf(stderr, "zigzag_host: %s\n", message.c_str());
}

}  // namespace host

#endif
