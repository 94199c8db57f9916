// The Brix driver's reader of the status register: every status read takes the next input
// byte (once the input is used up the lines show both converters ready). The first byte picks
// the converter width and the detectors; the driver's reads and one pipelined step must keep
// their results within the bits read and drive both select lines together.

#include "core/brix_settings.h"
#include "engine/brix_port_driver.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

const uint8_t* gData = nullptr;
size_t gSize = 0, gPos = 0;
bool gSplitSelect = false;
// Well beyond the reads of both conversions and one step.
constexpr size_t kMostReads = 256;

void Write(uint16_t, uint8_t value) {
    const bool a = (value & 0x40) != 0, b = (value & 0x80) != 0;
    if (a != b) gSplitSelect = true;
}

uint8_t Read(uint16_t) {
    return gPos < gSize ? gData[gPos++] : 0x20;
}

const engine::BrixPortIO kPort{Write, Read};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    gData = data + 1;
    // The driver waits for the converters by yielding between reads: a long run of busy
    // readings would make the input's time depend on the machine's load, not on the reader.
    gSize = std::min<size_t>(size - 1, kMostReads);
    gPos = 0;
    gSplitSelect = false;
    core::brixSettings() = core::BrixSettings{};
    engine::brixDriver() = engine::BrixDriverState{};
    engine::BrixDriverState& d = engine::brixDriver();
    d.BrixADCBits = (data[0] & 1) ? 31 : 24;
    d.BrixDetectorMask = static_cast<uint8_t>((data[0] >> 1) & 3);
    engine::SetBrixPortIO(&kPort);

    uint32_t A = 0, B = 0;
    engine::BrixReadADCsAlt(d.BrixDetectorMask != 0, d.BrixADCBits, A, B);
    const uint64_t limit = uint64_t{1} << d.BrixADCBits;
    fuzz::Check(A < limit && B < limit, "a reading wider than the bits read");
    int32_t a = -1, b = -1;
    const bool ready = engine::BrixMeasureAndTune(64, 0, true, 10e6, a, b);
    if (ready && d.BrixDetectorMask != 0) {
        fuzz::Check(a >= 0 && static_cast<uint64_t>(a) < limit && b >= 0 &&
                        static_cast<uint64_t>(b) < limit,
                    "a step's reading wider than the bits read");
    }
    const int found =
        engine::BrixDetectMaskOf(engine::BrixReadStatusPort(), engine::BrixReadStatusPort());
    fuzz::Check(found >= 0 && found <= 3, "a detector mask beyond both detectors");
    fuzz::Check(!gSplitSelect, "the select lines driven apart");
    engine::SetBrixPortIO(nullptr);
    return 0;
}
