// The reader of the instrument settings file "ZELK.ini" and the working values it derives.
// The bits of the first byte choose the state the reader meets (edition, Brix hardware present,
// an instrument kind just chosen from a menu, plug-in analyzers found), so that every branch of
// the key table is reached; the whole input is the file.

#include "core/instrument_settings.h"
#include "fuzz/fuzz_support.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const uint8_t options = size > 0 ? data[0] : 0;
    const std::string path = fuzz::WriteFile(core::kInstrumentSettingsFileName, bytes);

    core::InstrumentSettings s;
    s.InstrumentKind = (options & 1) ? 3 : 2;
    s.BrixPresent = (options & 2) != 0;
    s.KeepInstrumentKind = (options & 4) != 0;
    s.PluginAnalyzerCount = (options >> 3) & 1;
    fuzz::Check(core::LoadInstrumentSettings(s, path), "a file just written was not read");

    // What the capture and the sweep divide by and index with.
    fuzz::Check(s.SamplesPerPeriod >= 1, "no samples per period");
    fuzz::Check(s.SinTable.size() == static_cast<size_t>(s.SamplesPerPeriod),
                "the sine table does not match the samples per period");
    fuzz::Check(s.BufferFrames >= 8 && s.SamplesPerBuffer >= 8 && s.SamplesPerBuffer % 8 == 0,
                "a capture buffer without whole groups of eight samples");
    fuzz::Check(s.CurSampleRate > 0, "a sample rate that is not positive");
    fuzz::Check(std::isfinite(s.SampleRate) && s.SampleRate > 0 && std::isfinite(s.AuxSampleRate) &&
                    s.AuxSampleRate > 0,
                "a calibrated sample rate that is not a positive number");
    fuzz::Check(s.DDS1Type >= 0 && s.DDS1Type <= 2 && s.DDS2Type >= 0 && s.DDS2Type <= 2,
                "a synthesizer chip the program does not know");
    fuzz::Check(s.LPTBaseAddress >= 0, "a negative port address");

    // The keys the writer would write for what was read.
    core::InstrumentKeysWritten(s);
    return 0;
}
