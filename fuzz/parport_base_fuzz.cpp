// The reader of the kernel's "base-addr" files, by which the parallel port at a base address
// is found.

#include "fuzz/fuzz_support.h"
#include "platform/parallel_port.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ExactText exact(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string_view text = exact.view();
    unsigned base = 0x12345;
    if (platform::ParseParportBase(text, base))
        fuzz::Check(base <= 0xFFFF, "a base address beyond the I/O space");
    else
        fuzz::Check(base == 0x12345, "a refused text changed the base address");
    return 0;
}
