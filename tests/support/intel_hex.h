#pragma once
// Firmware files for tests: bytes as Intel-HEX text, written the way firmware files are
// (16-byte data records, CR LF line ends, the end record last).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testenv {

// Records for bytes[from .. to] (inclusive), then the end record; lineEnd between lines.
inline std::string IntelHexFile(const std::vector<uint8_t>& bytes, size_t from, size_t to,
                                const std::string& lineEnd = "\r\n") {
    std::string text;
    char field[16];
    for (size_t a = from; a <= to && a < bytes.size(); a += 16) {
        const size_t n = std::min<size_t>(16, std::min(to, bytes.size() - 1) - a + 1);
        unsigned sum = static_cast<unsigned>(n + (a >> 8) + (a & 0xFF));
        std::snprintf(field, sizeof field, ":%02X%04X00", static_cast<unsigned>(n),
                      static_cast<unsigned>(a));
        text += field;
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(field, sizeof field, "%02X", bytes[a + i]);
            text += field;
            sum += bytes[a + i];
        }
        std::snprintf(field, sizeof field, "%02X", (256 - sum % 256) % 256);
        text += field + lineEnd;
    }
    return text + ":00000001FF" + lineEnd;
}

} // namespace testenv
