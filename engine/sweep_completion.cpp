/*
 * Decides what happens when a sweep ends and does the data work that goes with it: storing
 * calibration standards, averaging, peak hold and naming log files. The decision has two stages,
 * EarlySweepDoneAction and, when that returns false, RunSweepDoneAction; ProducesOutputs then
 * tells whether the chosen action leads to outputs. StoreCalibrationSweep checks the sweep and
 * hands it to StoreSlot, which asks ApplyCalStoreBits before it copies data. AverageSweep takes
 * its choices from SweepOutputState, which the settings bindings made here read and write.
 */
#include "engine/sweep_completion.h"

#include "core/common_settings.h"
#include "core/settings_file.h"
#include "core/text_utils.h"
#include "engine/measurement_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace engine {

SweepOutputState& sweepOutputs() {
    static SweepOutputState s;
    return s;
}

// The bindings hold s by reference, so s must live as long as c may use them. The default argument
// is the static object, which meets this.
void RegisterSweepOutputSettings(core::CommonSettings& c, SweepOutputState& s) {
    using core::SettingKey;
    const core::IntCheck block = core::InRange(0, kDataSpaceBlocks - 1);
    // Written as averaging + 2 x peak hold; 3 switches neither on.
    c.Bind("Average=", {[&s](const std::string& text) {
                            int n = 0;
                            core::ParseKeyInteger(text, n);
                            s.Average = n == 1;
                            s.PeakHold = n == 2;
                        },
                        [&s]() -> core::SettingValue {
                            // Average alone gives 1 and peak hold alone gives 2, the values the
                            // reader above tests for, so saving and loading restores either state.
                            return static_cast<long long>(s.Average) + 2LL * s.PeakHold;
                        }});
    c.Bind("AverageSource=", core::IntSetting(s.AverageSource, block));
    c.Bind("AverageTarget=", core::IntSetting(s.AverageTarget, block));
    // Starts at 1 because the keys are numbered 1 to 4; element 0 of the five-element arrays stays
    // unused, here and in AverageSweep.
    for (size_t k = 1; k <= 4; ++k) {
        const int n = static_cast<int>(k);
        c.Bind(SettingKey("AutoSave", n), core::FlagSetting(s.AutoSave[k]));
        c.Bind(SettingKey("AutoSaveSource", n), core::IntSetting(s.AutoSaveSource[k], block));
        c.Bind(SettingKey("AutoSaveTarget", n), core::IntSetting(s.AutoSaveTarget[k], block));
    }
    // The Hilbert transform never starts switched on.
    c.Bind("Hilbert=", {[&s](const std::string&) { s.Hilbert = false; },
                        [&s]() -> core::SettingValue { return s.Hilbert ? 1LL : 0LL; }});
    c.Bind("HSrc=", core::IntSetting(s.HSrc, block));
    c.Bind("HDest=", core::IntSetting(s.HDest, block));
    c.Bind("DataLogging=", core::IntSetting(s.DataLogging, core::InRange(0, 5)));
    c.Bind("DataLoggingMode=", core::IntSetting(s.DataLoggingMode));
    c.Bind("DataLoggingPath=", core::TextSetting(s.DataLoggingPath));
}

// ---- averaging ---------------------------------------------------------------------------

namespace {

bool ValidBlock(int b) {
    return b >= 0 && b < kDataSpaceBlocks;
}

// Magnitude in extended precision; never faults.
long double Magnitude(const core::TComplex& z) {
    const long double re = z.Re, im = z.Im;
    return std::sqrt(re * re + im * im);
}

} // namespace

bool AverageSweep(core::TComplexArray& ds, int n, const SweepOutputState& s, int& averageCount) {
    // The blocks lie end to end with n points each, so ValidBlock can vouch for an offset only
    // after this size test. With n = 100, block 4 covers elements 400 to 499.
    if (n <= 0 || ds.size() < static_cast<size_t>(kDataSpaceBlocks) * static_cast<size_t>(n))
        return false;
    core::TComplex* d = ds.data();
    const size_t N = static_cast<size_t>(n);
    // 1. Automatic copies.
    for (int k = 1; k <= 4; ++k) {
        if (!s.AutoSave[k]) continue;
        const int src = s.AutoSaveSource[k], dst = s.AutoSaveTarget[k];
        if (!ValidBlock(src) || !ValidBlock(dst) || src == dst) continue;
        // Copies run in the order 1 to 4 and before the averaging. A copy of AverageTarget
        // therefore keeps the result up to the previous sweep, and a later copy sees what an
        // earlier one wrote.
        std::copy_n(d + src * N, N, d + dst * N);
    }
    bool counted = false;
    const bool blocksValid = ValidBlock(s.AverageSource) && ValidBlock(s.AverageTarget);
    // 2. Averaging: block 45 sums the sweeps, the target holds the mean.
    if (s.Average && blocksValid) {
        core::TComplex* sum = d + 45 * N;
        const core::TComplex* src = d + s.AverageSource * N;
        for (size_t p = 0; p < N; ++p)
            core::CAdd(sum[p], src[p], sum[p]);
        // The sum in block 45 and averageCount belong together and neither is reset here, so a
        // restart of the averaging has to clear both. On the third sweep the count goes from 2 to
        // 3 and the target becomes the sum times 1/3.
        ++averageCount;
        const double k = 1.0 / averageCount;
        core::TComplex* dst = d + s.AverageTarget * N;
        for (size_t p = 0; p < N; ++p)
            core::CScale(sum[p], dst[p], k);
        counted = true;
    }
    // 3. Peak hold: the larger magnitude, as a real value.
    if (s.PeakHold && blocksValid) {
        const core::TComplex* src = d + s.AverageSource * N;
        core::TComplex* dst = d + s.AverageTarget * N;
        for (size_t p = 0; p < N; ++p) {
            // The target is both the held maximum and the output, so its old content takes part
            // from the first sweep on. A held 0.4 against a new 0.3 + 0.4i, magnitude 0.5, leaves
            // 0.5 + 0i; the phase is lost.
            const long double a = Magnitude(dst[p]), b = Magnitude(src[p]);
            dst[p] = core::TComplex{static_cast<double>(a > b ? a : b), 0.0};
        }
        ++averageCount;
        counted = true;
    }
    return counted;
}

std::string AverageCountText(int averageCount) {
    return "n = " + std::to_string(averageCount);
}

// ---- calibration standards ---------------------------------------------------------------

bool ApplyCalStoreBits(int code, int llcIndex, int& measured, int& active) {
    using namespace calibration;
    const auto reflectionSet = [&] { return (measured & kCalReflectionSet) == kCalReflectionSet; };
    switch (code) {
    case kMeasureLLC: {
        // This also protects StoreSlot, which uses the same index into CalLLC after a true return.
        if (llcIndex < 0 || llcIndex >= kMaxLLCStandards) return false;
        const int bit = kCalLLCBit0 << llcIndex;
        measured |= bit;
        if (reflectionSet()) active |= kCalReflectionSet | bit;
        return true;
    }
    case kMeasureIsolation:
        measured |= kCalIsolationBit;
        active |= kCalIsolationBit;
        return true;
    case kMeasureThru:
        measured |= kCalThruBit;
        active |= kCalThruBit;
        // Thru and thru match may come in either order: once the reflection set is complete, the
        // later of the two activates the match bit.
        if ((measured & kCalThruMatchBit) && reflectionSet())
            active |= kCalThruMatchBit | kCalReflectionSet;
        return true;
    case kMeasureThruMatch:
        measured |= kCalThruMatchBit;
        if (reflectionSet()) {
            active |= kCalReflectionSet;
            if (measured & kCalThruBit) active |= kCalThruMatchBit | kCalThruBit;
        }
        return true;
    case kMeasureShort:
    case kMeasureOpen:
    case kMeasureLoad:
        measured |= code == kMeasureShort  ? kCalShortBit
                    : code == kMeasureOpen ? kCalOpenBit
                                           : kCalLoadBit;
        if (reflectionSet()) active |= kCalReflectionSet;
        // All five bits of 0x37 must be measured before this adds them as a group. With only 0x27
        // measured, 0x10 is missing and the line changes nothing.
        if ((measured & 0x37) == 0x37) active |= 0x37;
        return true;
    default:
        return false;
    }
}

namespace {

// Copies n values of src into dst (sized n; values src lacks are zero).
void StoreCopy(core::TComplexArray& dst, const core::TComplexArray& src, int n) {
    // n must not be negative, since the cast would turn it into a huge size; StoreCalibrationSweep
    // rejects n <= 0 beforehand. A longer src is cut to n values.
    dst.assign(static_cast<size_t>(n), core::TComplex{});
    std::copy_n(src.begin(), std::min(src.size(), dst.size()), dst.begin());
}

bool StoreSlot(calibration::CalibrationData& c, const std::array<core::TComplexArray, 4>& raw,
               int n, int slot, int source) {
    using namespace calibration;
    const int code = c.CalMeasureKind;
    // raw holds one pair per direction: source 0 reads raw[0] and raw[1], source 2 reads raw[2]
    // and raw[3]. Isolation and thru take the first array of the pair, the other standards the
    // second.
    const core::TComplexArray& trans = raw[static_cast<size_t>(source)];
    const core::TComplexArray& refl = raw[static_cast<size_t>(source + 1)];
    int& measured = c.CalMeasured[static_cast<size_t>(slot)];
    int& active = c.CalActive[static_cast<size_t>(slot)];
    // Must come before the copies: it rejects unknown codes and line indexes out of range, so a
    // false return leaves the calibration data untouched.
    if (!ApplyCalStoreBits(code, c.CalLLCIndex, measured, active)) return false;
    const auto s = static_cast<size_t>(slot);
    switch (code) {
    case kMeasureLLC:
        StoreCopy(c.CalLLC[s][static_cast<size_t>(c.CalLLCIndex)], refl, n);
        break;
    case kMeasureIsolation:
        StoreCopy(c.CalIsolation[s], trans, n);
        break;
    case kMeasureThru:
        StoreCopy(c.CalThru[s], trans, n);
        break;
    case kMeasureThruMatch:
        StoreCopy(c.CalThruMatch[s], refl, n);
        break;
    case kMeasureShort:
        StoreCopy(c.CalShort[s], refl, n);
        break;
    case kMeasureOpen:
        StoreCopy(c.CalOpen[s], refl, n);
        break;
    case kMeasureLoad:
        StoreCopy(c.CalLoad[s], refl, n);
        break;
    default:
        break;
    }
    return true;
}

} // namespace

CalStoreResult StoreCalibrationSweep(calibration::CalibrationData& c,
                                     const std::array<core::TComplexArray, 4>& raw, int n,
                                     const CalStoreInputs& in, int* slotsStored) {
    if (slotsStored) *slotsStored = 0;
    // An overload alone does not discard the sweep; one of the three stop conditions must hold
    // too. As this test comes first, an overloaded sweep that also lost sync then reports
    // OverloadSkipped.
    if (in.OverloadFlag && (in.AbortOnOvld || in.StopOnOvld || in.DeferredStop))
        return CalStoreResult::OverloadSkipped;
    const int d = c.CalDirection;
    // d is both the slot number and the start of the raw pair, so only 0 and 2 fit, and 2 - d
    // below names the opposite slot.
    if (in.NoSyncFound || n <= 0 || (d != 0 && d != 2)) return CalStoreResult::NotStored;
    if (!StoreSlot(c, raw, n, d, d)) return CalStoreResult::NotStored;
    int slots = 1;
    // A single signal path measures both directions the same way.
    if (in.SinglePathDevice && StoreSlot(c, raw, n, 2 - d, d)) ++slots;
    if (slotsStored) *slotsStored = slots;
    return CalStoreResult::Stored;
}

// ---- the sweep-done decisions ------------------------------------------------------------

bool IsCalibrationRun(int kind) {
    return kind >= 1 && kind <= 33;
}

// The order of the tests is the priority: a held stop wins over an axis edit, and both win over
// the dialog. On false, action keeps its old value and carries no decision.
bool EarlySweepDoneAction(const SweepDoneEntry& in, SweepDoneAction& action) {
    if (in.DeferredStop)
        action = SweepDoneAction::HeldStop;
    else if (in.PendingAxisEdit > 0)
        action = SweepDoneAction::PendingAxisEdit;
    else if (in.AxisDialogPending)
        action = SweepDoneAction::OpenAxisDialog;
    else if (in.wParam == kSweepDoneGridChangedCode && in.ContinuousDown)
        action = SweepDoneAction::RestartAborted;
    else
        return false;
    return true;
}

// RemainingMask must already exclude the sweep just finished, or the same partial sweep would be
// requested again. A kind not named here reaches the continuous-run test even with bits remaining.
SweepDoneAction RunSweepDoneAction(const SweepDoneRun& in) {
    const bool remaining = in.RemainingMask != 0;
    if (IsCalibrationRun(in.CalMeasureKind))
        return remaining ? SweepDoneAction::NextCalibrationSweep : SweepDoneAction::CalibrationDone;
    if (in.CalMeasureKind == kMeasureCrystal && !remaining) return SweepDoneAction::CrystalDone;
    if (remaining) {
        if (in.CalMeasureKind == kMeasureTwoPort) return SweepDoneAction::NextTwoPortSweep;
        if (in.CalMeasureKind == kMeasureCrystal) return SweepDoneAction::NextCrystalSweep;
        if (in.CalMeasureKind == kMeasureNormal) return SweepDoneAction::NextDirection;
    } else if (in.CalMeasureKind == kMeasureTwoPort) {
        return SweepDoneAction::NextTwoPortStep;
    }
    if (!in.ContinuousDown) return SweepDoneAction::SingleSweepDone;
    // RestartOnNosync overrides StopOnNosync: with both set, a lost sync alone yields ContinueRun.
    // It has no influence on the overload stop.
    const bool stop = (in.StopOnOvld && in.OverloadFlag) ||
                      (in.NoSyncFound && !in.RestartOnNosync && in.StopOnNosync);
    return stop ? SweepDoneAction::StopRun : SweepDoneAction::ContinueRun;
}

int SweepDoneRemoteStatus(bool noSyncFound, bool overloadShown) {
    // The weights keep both flags readable from one number: both set gives 6.
    return 2 * (noSyncFound ? 1 : 0) + 4 * (overloadShown ? 1 : 0);
}

bool ProducesOutputs(SweepDoneAction a) {
    return a == SweepDoneAction::ContinueRun || a == SweepDoneAction::StopRun ||
           a == SweepDoneAction::SingleSweepDone;
}

// ---- data logging ------------------------------------------------------------------------

std::string LogStampText(int64_t ms) {
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    const int milli = static_cast<int>(((ms % 1000) + 1000) % 1000);
    std::tm tm{};
    // No time zone is applied because ms is expected to be local time already. For ms = 1500 the
    // buffer reads "01.01.1970_00:00:01 500" before SanitizeName.
    gmtime_r(&t, &tm);
    char buf[64];
    // Date "dd.mm.yyyy", "_", the time "hh:nn:ss", a blank and the milliseconds in three
    // digits.
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d_%02d:%02d:%02d %03d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, milli);
    return core::SanitizeName(buf);
}

std::string LogFileExtension(int dataLogging, int dataLoggingMode) {
    // Logging switched off (0) and values outside 1 to 5 end in the empty extension.
    if (dataLogging >= 1 && dataLogging <= 4) return dataLoggingMode == 0 ? ".s1p" : ".v1b";
    if (dataLogging == 5) return dataLoggingMode == 0 ? ".s2p" : ".v2b";
    return "";
}

} // namespace engine
