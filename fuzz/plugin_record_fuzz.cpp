// What a plug-in analyzer writes into its shared record: the device and status texts, the
// raw-wave block numbers and the fixed point count, read as the program reads them. The
// fuzzer's bytes are the record (zero-padded to its size); the texts must stay inside their
// fields and block numbers outside 0..5 must convert nothing.

#include "engine/analyzer_plugin.h"
#include "engine/plugin_management.h"
#include "fuzz/fuzz_support.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace rec = engine::plugin_record;
    // Exactly the record's size, so a read past its end is a sanitizer finding.
    std::vector<uint8_t> record(rec::Size, 0);
    std::memcpy(record.data(), data, size < record.size() ? size : record.size());
    const std::string device =
        engine::RecordText(record.data(), rec::DeviceText, rec::DeviceTextLast);
    const std::string status =
        engine::RecordText(record.data(), rec::StatusText, rec::StatusTextLast);
    fuzz::Check(device.size() <= static_cast<size_t>(rec::DeviceTextLast - rec::DeviceText + 1),
                "the device text left its field");
    fuzz::Check(status.size() <= static_cast<size_t>(rec::StatusTextLast - rec::StatusText + 1),
                "the status text left its field");
    engine::RawWaveBlocks blocks;
    blocks.A = engine::RecordInt(record.data(), rec::WaveA);
    blocks.B = engine::RecordInt(record.data(), rec::WaveB);
    blocks.RefForward = engine::RecordInt(record.data(), rec::RefForward);
    blocks.RefReverse = engine::RecordInt(record.data(), rec::RefReverse);
    const int n = 2;
    std::vector<core::TComplex> buffer(6 * n, core::TComplex{1.0, 0.5});
    core::TComplex r{7, 7}, t{7, 7};
    const bool valid = blocks.A >= 0 && blocks.A < 6 && blocks.B >= 0 && blocks.B < 6 &&
                       blocks.RefForward >= 0 && blocks.RefForward < 6 && blocks.RefReverse >= 0 &&
                       blocks.RefReverse < 6;
    const bool converted = engine::RawWaveRatios(buffer.data(), n, n - 1, blocks,
                                                 record[rec::DirectionMode] & 1, r, t);
    fuzz::Check(converted == valid, "block numbers judged wrongly");
    if (!converted) fuzz::Check(r == (core::TComplex{7, 7}), "a refused block wrote a ratio");
    (void)engine::RecordDouble(record.data(), rec::FMin);
    (void)engine::RecordDouble(record.data(), rec::FMax);
    (void)engine::RecordInt(record.data(), rec::FixedPoints);
    return 0;
}
