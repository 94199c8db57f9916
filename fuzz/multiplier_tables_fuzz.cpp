// The reader of the clock-multiplier table files ("ZELK.mul" and its three siblings): one file
// read on its own, its table written by the program's writer and read back, and the four
// tables loaded and the active one chosen as at start-up. The bits of the first byte choose
// which of the four files the input is and the instrument the table is chosen for.

#include "core/instrument_settings.h"
#include "engine/frequency_plan.h"
#include "files/multiplier_table_files.h"
#include "fuzz/fuzz_support.h"

#include <cmath>
#include <filesystem>

namespace {

bool Near(double a, double b) {
    return std::fabs(a - b) <= 1e-14 * std::fabs(a) + 5e-324;
}

bool SameTable(const files::TMultipliersAy& a, const files::TMultipliersAy& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!Near(a[i].FreqRatio, b[i].FreqRatio) || !Near(a[i].PreMult, b[i].PreMult) ||
            a[i].LOMult != b[i].LOMult || a[i].RFMult != b[i].RFMult ||
            a[i].PreMultIdx != b[i].PreMultIdx)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The update offer and the warning about a rejected file go to the unattended prompt.
    fuzz::StartHeadlessApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const uint8_t options = size > 0 ? data[0] : 0;
    const int which = options & 3;
    for (int i = 0; i < files::MultTableCount; ++i)
        std::filesystem::remove(fuzz::PrivateFolder() + files::MultTableFileNames[i]);
    const std::string name = files::MultTableFileNames[which];
    fuzz::WriteFile(name, bytes);

    files::TMultipliersAy table;
    std::string error;
    const bool read = files::ReadMultiplierTableFile(name, table, &error);
    fuzz::Check(read == error.empty(), "a table file failed without a reason, or the reverse");
    if (!read) {
        fuzz::Check(table.empty(), "a rejected table file left rows behind");
    } else if (!table.empty()) {
        fuzz::Check(table.size() >= 3, "a table of fewer than two rows and its closing entry");
        fuzz::Check(table.front().FreqRatio == 0.0 &&
                        table.back().FreqRatio == files::MultTableEndRatio,
                    "a table without its first and closing entry");
        // What the program writes of the table reads back as the same table.
        files::TMultipliersAy again;
        fuzz::WriteFile("again.mul", files::MultTableFileText(table));
        fuzz::Check(files::ReadMultiplierTableFile("again.mul", again),
                    "a table written by the program is not read back");
        fuzz::Check(SameTable(table, again), "a table written by the program reads back changed");
    }

    // Start-up: all four tables, the update offer refused, the active table chosen.
    core::InstrumentSettings& s = core::instrumentSettings();
    s = core::InstrumentSettings{};
    s.InstrumentKind = (options & 4) ? 3 : 2;
    s.PreMultOn = (options & 8) != 0;
    s.HWClockFactor = (options & 16) ? 1.0 : 6.25;
    files::MultiplierTables& t = files::multiplierTables();
    t = files::MultiplierTables{};
    t.MulTableUpdateMask = (options >> 5) & 1;
    fuzz::ForgetPromptRecords();
    files::LoadMultiplierTables();
    for (const auto& stored : t.DefaultMultipliers)
        fuzz::Check(!stored.empty(), "a stored table was left empty");
    fuzz::Check(!engine::frequencyPlan().Multipliers.empty(), "no active table was chosen");
    return 0;
}
