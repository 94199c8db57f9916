// The simulator's device-file reader: the text of a Touchstone file (".s1p" or ".s2p", chosen
// by bit 0 of the first byte; the whole input is the text) as the device under test, and the
// device's S-parameters looked up between, at and beyond its frequencies as a sweep does.

#include "fuzz/fuzz_support.h"
#include "sim/sim_audio_stream.h"

#include <cmath>

namespace {

void Lookup(const sim::DeviceUnderTest& dut, double f) {
    const sim::SMatrix s = dut.At(f);
    (void)s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first byte chooses the file's port count, the second the connection.
    const int ports = size > 0 ? 1 + data[0] % 3 : 1;
    const int a = size > 1 ? 1 + data[1] % 3 : 1, b = size > 1 ? 1 + (data[1] / 3) % 3 : 2;
    sim::DeviceUnderTest dut;
    std::string error;
    if (!sim::ParseTouchstone(text, ports, dut, error)) {
        fuzz::Check(!error.empty(), "a file refused without a reason");
        return 0;
    }
    fuzz::Check(!dut.Freq.empty() && dut.Freq.size() == dut.S.size(),
                "a device without one matrix per frequency");
    for (size_t i = 0; i < dut.Freq.size(); ++i) {
        fuzz::Check(std::isfinite(dut.Freq[i]), "a frequency that is not a number");
        fuzz::Check(i == 0 || dut.Freq[i] > dut.Freq[i - 1], "frequencies not ascending");
    }
    if (sim::ConnectDevice(dut, a, b, error))
        fuzz::Check(dut.S.size() == dut.Freq.size(), "a connection that lost frequencies");
    Lookup(dut, dut.Freq.front() - 1);
    Lookup(dut, dut.Freq.back() * 2 + 1);
    for (size_t i = 0; i < dut.Freq.size() && i < 64; ++i) {
        Lookup(dut, dut.Freq[i]);
        if (i + 1 < dut.Freq.size()) Lookup(dut, dut.Freq[i] + (dut.Freq[i + 1] - dut.Freq[i]) / 2);
    }
    return 0;
}
