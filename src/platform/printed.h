#pragma once
// A message with numbers in it, written printf-style into a string (the standard library
// this builds on has no std::format); 511 bytes at most.
#include <cstdio>
#include <string>

namespace k58 {

template <class... A>
std::string printed(const char* pattern, A... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

}  // namespace k58
