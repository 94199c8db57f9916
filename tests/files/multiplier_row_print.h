#pragma once
// Table rows in test failure messages.

#include "files/multiplier_tables.h"

#include <ostream>

namespace files {
inline void PrintTo(const TMultiplierRow& r, std::ostream* os) {
    *os << "{" << r.FreqRatio << ", " << r.LOMult << ", " << r.RFMult << ", " << r.PreMult << ", "
        << r.PreMultIdx << "}";
}
} // namespace files
