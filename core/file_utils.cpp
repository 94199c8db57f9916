#include "core/file_utils.h"

#include <cstdio>

namespace core {

void AppendLineToFile(const std::string& fileName, const std::string& line) {
    std::FILE* f = std::fopen(fileName.c_str(), "ab");
    if (!f) return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fwrite("\r\n", 1, 2, f);
    std::fclose(f);
}

} // namespace core
