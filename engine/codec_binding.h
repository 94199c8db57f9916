#pragma once
// The program's binding of the audio codec library Sonvar (file Sonvar.so in the program
// folder), and the wrappers that open a capture device by the beginning of its name, do one
// thing with it and close it again. Without the library (or with one that lacks an entry)
// SonvarLoaded stays false and every wrapper fails without effect.

#include "platform/dynamic_library.h"
#include "sonvar/sonvar.h"

#include <string>

namespace engine {

struct SonvarBinding {
    bool SonvarLoaded = false; // true only while all nine entries are bound
    // Valid only while SonvarLoaded; the set-up dialogs call some of them directly.
    TopenCodec openCodec = nullptr;
    TgetMixerFormat getMixerFormat = nullptr;
    TgetMuteState getMuteState = nullptr;
    TsetMuteState setMuteState = nullptr;
    TgetVolumeRange getVolumeRange = nullptr;
    TgetVolume getVolume = nullptr;
    TsetVolume setVolume = nullptr;
    TbalanceChannels balanceChannels = nullptr;
    TcloseCodec closeCodec = nullptr;
    platform::DynamicLibrary Library;
};

SonvarBinding& sonvar();

// The library's name: "Sonvar.dll" (the file Sonvar.so) in the program folder when it is there,
// else in the program's run-time library folder (beside build/zelk, or P/lib/zelk/ of an
// installation), else in the program folder.
std::string SonvarFileName();

// Binds the nine entries: 0 ok (SonvarLoaded), -1 the library cannot be loaded, -2 an entry
// is missing (the library is released again). A library bound before is released first.
int LoadSonvar(const std::string& FileName);

// Releases the library (exit); SonvarLoaded becomes false.
void UnloadSonvar();

// The level in dB for a percentage on the logarithmic scale over [MinDB, MaxDB]:
// MinDB + (MaxDB - MinDB) * ln(Max(Percent, 1)) / ln(100); 1 % gives MinDB, 100 % MaxDB.
float CodecLevelForPercent(float MinDB, float MaxDB, int Percent);

// The percentage that gives 0 dB on that scale, Round(10^(2 * (0 - MinDB) / (MaxDB - MinDB)))
// with halves to even; -1 when the range is not a finite range with MinDB < MaxDB or the
// percentage does not fit an integer.
int ZeroDBPercentForRange(float MinDB, float MaxDB);

// Sets the device's master level for Percent and balances its channels; LevelDB receives the
// level sent. False when the library is not bound, no device matches, or the device gives no
// volume range (then nothing is sent and LevelDB is left alone).
bool SetCodecVolume(const std::string& DeviceName, int Percent, float& LevelDB);
// The same without giving the level back.
bool SetCodecGain(const std::string& DeviceName, int Percent);
// True when a capture device's name begins with DeviceName.
bool IsCodecPresent(const std::string& DeviceName);
// The master level in dB; true when the device was found (LevelDB unchanged when the level
// could not be read).
bool GetCodecVolume(const std::string& DeviceName, float& LevelDB);
// The percentage at which SetCodecVolume sets 0 dB; -1 when the library is not bound, no
// device matches or its range cannot be read.
int CodecZeroDBPercent(const std::string& DeviceName);
// Clears the device's mute flag; true when the device was found.
bool UnmuteCodec(const std::string& DeviceName);

} // namespace engine
