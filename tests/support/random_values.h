#pragma once
// A small reproducible source of random values for the tests that compare a fast routine with
// its exact form over large tables.

#include <cstdint>

namespace testenv {

struct XorShift {
    uint64_t state;
    uint64_t operator()() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>((*this)() >> 11) * 0x1p-53; }
};

} // namespace testenv
