// The firmware-file reader: the input is the text of an Intel-HEX file. Its lines go one by
// one to the line reader over an image whose length the first byte chooses (the whole address
// space, the 8192 bytes of a cut image, or a few bytes), then the whole text to the file
// reader. A record that does not fit must leave the image as it was.

#include "core/number_format.h"
#include "engine/firmware_flash.h"
#include "fuzz/fuzz_support.h"

#include <sstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t lengths[] = {engine::kFlashImageSize, engine::kFlashCheckSize, 16, 0};
    const size_t length = lengths[size > 0 ? data[0] % 4 : 0];

    std::vector<uint8_t> image(length, 0xFF);
    for (const std::string& line : fuzz::Split(bytes, '\n')) {
        const fuzz::ExactText text(line);
        const std::vector<uint8_t> before = image;
        try {
            const int code = engine::ParseHexLine(text.view(), image.data(), image.size());
            fuzz::Check(code >= engine::kHexBadRecord && code <= engine::kHexEnd,
                        "a line code the reader does not define");
            if (code != engine::kHexData && code != engine::kHexBadChecksum)
                fuzz::Check(image == before, "a line that was not stored changed the image");
        } catch (const core::ConvertError&) {
            fuzz::Check(image == before, "a line that did not convert changed the image");
        }
    }

    std::vector<uint8_t> file(length, 0xFF);
    std::istringstream in{std::string(bytes)};
    try {
        const int code = engine::ReadHexLines(in, file);
        fuzz::Check(code >= engine::kHexBadRecord && code <= engine::kHexEnd,
                    "a file code the reader does not define");
    } catch (const core::ConvertError&) {
    }
    fuzz::Check(file.size() == length, "the reader changed the image's length");
    return 0;
}
