#pragma once
// What every fuzz target shares: the input as text, and the one way a broken
// invariant is reported (a message, then abort, which libFuzzer records as a
// crash together with the input that caused it).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace norix::fuzz {

inline std::string InputText(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

inline void Check(bool holds, const char* invariant) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: invariant broken: %s\n", invariant);
    std::abort();
}

} // namespace norix::fuzz
