#pragma once
// The binary interface of plug-in analyzers: shared libraries in the program folder's
// "dll_devices" that run a measurement themselves (docs/plugin-analyzers.md for their writers).
//
// Every entry uses the platform's C calling convention, 32-bit integers, native pointers,
// doubles and complex values as two doubles. The plug-in owns a packed little-endian record
// ("shared record") that it fills from its own threads and through which the program gives it
// the main window's handle and two message numbers; the program reads and writes that record
// only through the bounded accessors below, never beyond the fields it knows.
//
// A plug-in posts its messages through the C function PostMessage that the program exports
// (found with dlsym): PostMessage(handle, msg, wParam, lParam) posts to the window whose
// handle the record carries and returns 0 for an unknown handle.

#include "core/complex.h"
#include "platform/dynamic_library.h"

#include <array>
#include <cstdint>
#include <string>

// The program's message poster for plug-ins (exported; any thread): 1 when posted, 0 for an
// unknown handle.
extern "C" int32_t PostMessage(uint32_t handle, uint32_t msg, uintptr_t wParam, intptr_t lParam);

namespace engine {

// Offsets in the shared record.
namespace plugin_record {
inline constexpr int FMin = 137;            // double, Hz
inline constexpr int FMax = 145;            // double, Hz
inline constexpr int RangeMode = 153;       // 1 warn outside the range, 2 fixed points and range
inline constexpr int CanTransmission = 154; // byte
inline constexpr int CanReflection = 155;   // byte
inline constexpr int BothPerSweep = 156;    // byte
inline constexpr int DirectionMode = 157;   // 0 none, 1 test set, 2 test set with raw waves
inline constexpr int AutoTestSet = 158;     // byte
inline constexpr int WindowHandle = 159;    // uint32, written by the program
inline constexpr int FirstMessage = 163;    // int32 1024, written by the program
inline constexpr int DeviceText = 167;      // zero-terminated text, up to offset 295
inline constexpr int DeviceTextLast = 295;
inline constexpr int WaveA = 296; // int32 block numbers of the raw waves
inline constexpr int WaveB = 300;
inline constexpr int RefForward = 304;
inline constexpr int RefReverse = 308;
inline constexpr int FixedPoints = 312; // int32
inline constexpr int StatusText = 316;  // zero-terminated text, up to offset 444
inline constexpr int StatusTextLast = 444;
inline constexpr int SecondMessage = 445; // int32 1032, written by the program
inline constexpr int Size = 449;          // the record is at least this long
} // namespace plugin_record

// The interface-information block: the device name as zero-terminated text at its start.
inline constexpr int kPluginInfoSize = 457;
using PluginInfoBlock = std::array<uint8_t, kPluginInfoSize>;

// The messages a plug-in posts to the main window: sweep done and status text.
inline constexpr int32_t kPluginSweepDoneMessage = 1024;
inline constexpr int32_t kPluginStatusMessage = 1032;

// Entry types.
using PluginVoidFn = void();
using PluginInitFn = uint8_t*();
using PluginIntFn = int32_t();
using PluginSweepFn = int32_t(int32_t Mask, int32_t NPoints, double* Freq, core::TComplex* Data,
                              int32_t SweepType, int32_t* Borders, int32_t BorderCount);
using PluginSweepDirFn = void(int32_t Dir);
using PluginSettingsFn = uint8_t*();
using PluginOnlineFn = uint8_t();
using PluginInfoFn = uint8_t*(int32_t Arg);

// The binding: the library, its entries, the record and the texts read from it.
struct AnalyzerPluginBinding {
    platform::DynamicLibrary Library;
    PluginInitFn* Init = nullptr;
    PluginVoidFn* Close = nullptr;
    PluginVoidFn* SaveState = nullptr;
    PluginSweepFn* Sweep = nullptr;
    PluginIntFn* StopSweep = nullptr;
    PluginIntFn* SweepProgress = nullptr;
    PluginSweepDirFn* SweepDir = nullptr;
    PluginIntFn* OpenSettings = nullptr;
    PluginSettingsFn* Settings = nullptr;
    PluginVoidFn* SetUp = nullptr;
    PluginOnlineFn* DeviceOnline = nullptr;
    PluginInfoFn* InterfaceInfo = nullptr;
    uint8_t* AnalyzerDLLRecord = nullptr; // owned by the plug-in, valid until _Close
    bool Loaded = false;                  // loaded for use (after _Init)
    std::string DeviceText;               // from the record, read once after _Init
    PluginInfoBlock Info{};               // from the information entry
    std::string InfoText;                 // the name at the start of Info
};

AnalyzerPluginBinding& analyzerPlugin();

// Loads a plug-in library: 0 when bound; -1 when it cannot be loaded; -2 when an ordinary
// entry is missing; -3 when the information entry is missing (the library is released on
// every failure). Unless InfoOnly, the plug-in is initialised and the record gets the handle
// of the main window (engine::captureState().MainWindow) and the two message numbers.
int LoadAnalyzerDLL(const std::string& FileName, bool InfoOnly);
// Releases the plug-in (calling _Close first unless InfoOnly); nothing when none is held.
void UnloadAnalyzerDLL(bool InfoOnly);

// Copies the information block a plug-in returns (null: all zero) and its name.
PluginInfoBlock CopyPluginInfo(const uint8_t* block);
std::string PluginInfoName(const PluginInfoBlock& block);

// Bounded reads and writes of the record of the plug-in in use; reads give 0 or "" and
// writes do nothing without one.
uint8_t PluginRecordByte(int offset);
int32_t PluginRecordInt(int offset);
double PluginRecordDouble(int offset);
void WritePluginRecordInt(int offset, int32_t value);
// The zero-terminated text from first, read no further than last (inclusive).
std::string PluginRecordText(int first, int last);

// The same on a given record (tests, the binding itself).
uint8_t RecordByte(const uint8_t* record, int offset);
int32_t RecordInt(const uint8_t* record, int offset);
double RecordDouble(const uint8_t* record, int offset);
void WriteRecordInt(uint8_t* record, int offset, int32_t value);
std::string RecordText(const uint8_t* record, int first, int last);

} // namespace engine
