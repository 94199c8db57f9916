// The simulator's flash files: the input is an Intel-HEX image (ZELK_SIM_FLASH) read into the
// flash, and the same bytes as a memory file (ZELK_SIM_MEMORY). A flash written back as text
// must read again to the same bytes.

#include "fuzz/fuzz_support.h"
#include "sim/sim_firmware.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ExactText text(std::string_view(reinterpret_cast<const char*>(data), size));
    std::array<uint8_t, 65536> flash;
    flash.fill(0xFF);
    std::string error;
    if (sim::ReadIntelHex(text.view(), flash, error)) {
        std::array<uint8_t, 65536> again;
        again.fill(0);
        fuzz::Check(sim::ReadIntelHex(sim::IntelHexText(flash, 0, 65535), again, error),
                    "a flash written as Intel-HEX does not read again");
        fuzz::Check(again == flash, "a flash written as Intel-HEX reads back different");
    } else {
        fuzz::Check(!error.empty(), "an image refused without a reason");
    }

    sim::FirmwareState fw;
    fw.Initialise("0001");
    if (sim::RestoreMemory(fw, text.view()))
        fuzz::Check(sim::MemoryFileBytes(fw) == std::string(text.view()),
                    "a memory file does not write back the same");
    return 0;
}
