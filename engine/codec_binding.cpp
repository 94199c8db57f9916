/*
 * Keeps one shared record of the entry points of a run-time loaded codec library and wraps them in
 * short device operations. LoadSonvar has to succeed before any wrapper can work, because
 * WithCodec tests SonvarLoaded before it touches a pointer. Each wrapper passes WithCodec a lambda
 * that runs between opening and closing the device and hands its results back through captured
 * variables. Volume requests read the device's range first and then convert between percent and dB
 * on a logarithmic scale.
 */
#include "engine/codec_binding.h"

#include "platform/program_folder.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {

SonvarBinding& sonvar() {
    static SonvarBinding binding;
    return binding;
}

std::string SonvarFileName() {
    return platform::ProgramLibraryFile("Sonvar.dll");
}

int LoadSonvar(const std::string& FileName) {
    SonvarBinding& b = sonvar();
    // Cleared before binding starts, so a failed load leaves the wrappers disabled even if an
    // earlier one had succeeded.
    b.SonvarLoaded = false;
    const int result = platform::BindLibrary(b.Library, FileName,
                                             {{"openCodec", b.openCodec},
                                              {"getMixerFormat", b.getMixerFormat},
                                              {"getMuteState", b.getMuteState},
                                              {"setMuteState", b.setMuteState},
                                              {"getVolumeRange", b.getVolumeRange},
                                              {"getVolume", b.getVolume},
                                              {"setVolume", b.setVolume},
                                              {"balanceChannels", b.balanceChannels},
                                              {"closeCodec", b.closeCodec}});
    b.SonvarLoaded = result == 0;
    return result;
}

void UnloadSonvar() {
    SonvarBinding& b = sonvar();
    // The flag falls first and the library goes last, so no stored pointer outlives the code it
    // points to.
    b.SonvarLoaded = false;
    b.openCodec = nullptr;
    b.getMixerFormat = nullptr;
    b.getMuteState = nullptr;
    b.setMuteState = nullptr;
    b.getVolumeRange = nullptr;
    b.getVolume = nullptr;
    b.setVolume = nullptr;
    b.balanceChannels = nullptr;
    b.closeCodec = nullptr;
    b.Library.Release();
}

float CodecLevelForPercent(float MinDB, float MaxDB, int Percent) {
    // Zero and negative percentages count as 1, since the logarithm of 0 is not finite. Over
    // -60..0 dB, 10 % gives -60 + 60 * 0.5 = -30 dB. Values above 100 are not capped and land
    // above MaxDB.
    const double p = Percent < 1 ? 1.0 : static_cast<double>(Percent);
    return static_cast<float>(MinDB +
                              (static_cast<double>(MaxDB) - MinDB) * std::log(p) / std::log(100.0));
}

int ZeroDBPercentForRange(float MinDB, float MaxDB) {
    if (!std::isfinite(MinDB) || !std::isfinite(MaxDB) || !(MaxDB > MinDB)) return -1;
    // Solves the level formula for 0 dB. For -80..20 dB this is 10^1.6 = 39.8, rounded to 40. A
    // range entirely below 0 dB gives more than 100, and one entirely above it can round to 0.
    const double p = std::pow(10.0, 2.0 * (0.0 - MinDB) / (static_cast<double>(MaxDB) - MinDB));
    const double r = std::nearbyint(p);
    // A narrow range far below 0 dB can overflow the power, so the size is tested before the cast
    // to int.
    if (!std::isfinite(r) || r > std::numeric_limits<int32_t>::max()) return -1;
    return static_cast<int>(r);
}

namespace {

// Opens the device, runs op with its handle and closes it; false when it cannot be opened.
template <class Op> bool WithCodec(const std::string& DeviceName, Op op) {
    SonvarBinding& b = sonvar();
    if (!b.SonvarLoaded) return false;
    const intptr_t h = b.openCodec(DeviceName.c_str());
    // A zero handle means nothing was opened, so op is not run and there is nothing to close.
    if (h == 0) return false;
    op(b, h);
    b.closeCodec(h);
    return true;
}

// The device's volume range; false when it cannot be read or makes no range.
bool ReadRange(SonvarBinding& b, intptr_t h, float& MinDB, float& MaxDB) {
    float lo = 0, hi = 0, step = 0;
    if (b.getVolumeRange(h, &lo, &hi, &step) != 1) return false;
    // A rising, finite range is required here because CodecLevelForPercent does not check its
    // limits.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return false;
    MinDB = lo;
    MaxDB = hi;
    return true;
}

} // namespace

bool SetCodecVolume(const std::string& DeviceName, int Percent, float& LevelDB) {
    bool sent = false;
    const bool found = WithCodec(DeviceName, [&](SonvarBinding& b, intptr_t h) {
        float lo = 0, hi = 0;
        // This return leaves only the lambda; WithCodec still closes the device, and sent stays
        // false.
        if (!ReadRange(b, h, lo, hi)) return;
        const float level = CodecLevelForPercent(lo, hi, Percent);
        b.setVolume(h, level);
        b.balanceChannels(h);
        LevelDB = level;
        sent = true;
    });
    return found && sent;
}

bool SetCodecGain(const std::string& DeviceName, int Percent) {
    float level = 0;
    return SetCodecVolume(DeviceName, Percent, level);
}

bool IsCodecPresent(const std::string& DeviceName) {
    return WithCodec(DeviceName, [](SonvarBinding&, intptr_t) {});
}

bool GetCodecVolume(const std::string& DeviceName, float& LevelDB) {
    return WithCodec(DeviceName, [&](SonvarBinding& b, intptr_t h) {
        float level = 0;
        // The reading goes into a local first, so LevelDB changes only after a successful read.
        if (b.getVolume(h, &level) == 1) LevelDB = level;
    });
}

int CodecZeroDBPercent(const std::string& DeviceName) {
    int percent = -1;
    WithCodec(DeviceName, [&](SonvarBinding& b, intptr_t h) {
        float lo = 0, hi = 0;
        // If this step is not reached, percent keeps its initial -1, the same value
        // ZeroDBPercentForRange returns for an unusable result.
        if (ReadRange(b, h, lo, hi)) percent = ZeroDBPercentForRange(lo, hi);
    });
    return percent;
}

bool UnmuteCodec(const std::string& DeviceName) {
    return WithCodec(DeviceName, [](SonvarBinding& b, intptr_t h) { b.setMuteState(h, 0); });
}

} // namespace engine
