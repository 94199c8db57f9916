// The Brix USB interface's read-back buffer as the program decodes it: a buffer too short for
// both conversion words is refused, and every reading keeps to the 29 bits and the sign bit.

#include "engine/brix_usb.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::BrixReadBack r;
    const bool decoded = engine::DecodeBrixReadBack(data, size, r);
    fuzz::Check(decoded == (size >= 13), "a buffer decoded without both conversion words");
    if (decoded) {
        const int32_t lo = -(int32_t{1} << 29), hi = (int32_t{1} << 29) - 1;
        fuzz::Check(r.A >= lo && r.A <= hi && r.B >= lo && r.B <= hi,
                    "a reading beyond the converter's range");
        fuzz::Check(r.Status == data[1], "the status byte moved");
    }
    return 0;
}
