/*
 * Binds the entries of an analyzer library to a single process-wide binding and gives bounded
 * access to the record its _Init returns. Loading runs from the symbol lookup to the information
 * block and, unless InfoOnly, on to _Init and the three values the program writes into the record.
 * The Record* functions do the null and range checks; the PluginRecord* ones pass them the bound
 * record, whose pointer is null before _Init and after unloading.
 */
#include "engine/analyzer_plugin.h"

#include "engine/capture_thread.h"
#include "platform/window_message.h"

#include <cstring>

// The program's PostMessage for plug-ins: exported from the executable (see CMakeLists.txt),
// callable from any thread.
extern "C" __attribute__((visibility("default"))) int32_t
PostMessage(uint32_t handle, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    return platform::postMessageToHandle(handle, msg, wParam, lParam) ? 1 : 0;
}

namespace engine {

AnalyzerPluginBinding& analyzerPlugin() {
    static AnalyzerPluginBinding binding;
    return binding;
}

namespace {

// Also drops the record pointer, so the PluginRecord* reads give 0 or "" from here on. The library
// handle and the texts are left alone.
void ClearEntries(AnalyzerPluginBinding& b) {
    b.Init = nullptr;
    b.Close = nullptr;
    b.SaveState = nullptr;
    b.Sweep = nullptr;
    b.StopSweep = nullptr;
    b.SweepProgress = nullptr;
    b.SweepDir = nullptr;
    b.OpenSettings = nullptr;
    b.Settings = nullptr;
    b.SetUp = nullptr;
    b.DeviceOnline = nullptr;
    b.InterfaceInfo = nullptr;
    b.AnalyzerDLLRecord = nullptr;
}

bool InRecord(int offset, int size) {
    // The whole field must fit: a 4-byte value may start at 445 at the latest, as 445 + 4 = 449.
    return offset >= 0 && size >= 0 && offset + size <= plugin_record::Size;
}

} // namespace

PluginInfoBlock CopyPluginInfo(const uint8_t* block) {
    PluginInfoBlock info{};
    // Copies a fixed 457 bytes, so a non-null block must be at least that long.
    if (block) std::memcpy(info.data(), block, info.size());
    return info;
}

std::string PluginInfoName(const PluginInfoBlock& block) {
    size_t n = 0;
    // A block without a zero byte gives all 457 bytes as the name; the search stops at its end.
    while (n < block.size() && block[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(block.data()), n);
}

int LoadAnalyzerDLL(const std::string& FileName, bool InfoOnly) {
    AnalyzerPluginBinding& b = analyzerPlugin();
    b.DeviceText.clear();
    b.Loaded = false;
    // Done before binding, so that a failed load leaves no record pointer of an earlier plug-in
    // behind.
    ClearEntries(b);
    const int bound = platform::BindLibrary(b.Library, FileName,
                                            {{"_Init", b.Init},
                                             {"_Close", b.Close},
                                             {"_SaveState", b.SaveState},
                                             {"_Sweep", b.Sweep},
                                             {"_StopSweep", b.StopSweep},
                                             {"_SweepProgress", b.SweepProgress},
                                             {"_SweepDir", b.SweepDir},
                                             {"_OpenSettings", b.OpenSettings},
                                             {"_Settings", b.Settings},
                                             {"_SetUp", b.SetUp},
                                             {"_DeviceOnline", b.DeviceOnline}});
    if (bound != 0) return bound;
    // Resolved apart from the ordinary entries to give its absence its own code. The library is
    // already held here, so this path releases it itself.
    if (!b.Library.Resolve("_TALVOR_ZELK_Interface_Info", b.InterfaceInfo)) {
        ClearEntries(b);
        b.Library.Release();
        return -3;
    }
    b.Info = CopyPluginInfo(b.InterfaceInfo(1));
    b.InfoText = PluginInfoName(b.Info);
    if (!InfoOnly) {
        b.AnalyzerDLLRecord = b.Init();
        // _Init may return null. Then nothing is written, yet Loaded becomes true and
        // UnloadAnalyzerDLL still calls _Close.
        if (b.AnalyzerDLLRecord) {
            const uint32_t handle = platform::WindowHandleOf(captureState().MainWindow.load());
            WriteRecordInt(b.AnalyzerDLLRecord, plugin_record::WindowHandle,
                           static_cast<int32_t>(handle));
            WriteRecordInt(b.AnalyzerDLLRecord, plugin_record::FirstMessage,
                           kPluginSweepDoneMessage);
            WriteRecordInt(b.AnalyzerDLLRecord, plugin_record::SecondMessage, kPluginStatusMessage);
            b.DeviceText = RecordText(b.AnalyzerDLLRecord, plugin_record::DeviceText,
                                      plugin_record::DeviceTextLast);
        }
        b.Loaded = true;
    }
    return 0;
}

void UnloadAnalyzerDLL(bool InfoOnly) {
    AnalyzerPluginBinding& b = analyzerPlugin();
    b.InfoText.clear();
    // Remembered before the flag is cleared: _Close is due only where _Init has run.
    const bool initialised = b.Loaded;
    b.Loaded = false;
    if (!b.Library.IsLoaded()) return;
    // Must come before ClearEntries, which nulls the pointer, and before Release, which gives up
    // the library holding the code.
    if (!InfoOnly && initialised && b.Close) b.Close();
    ClearEntries(b);
    b.Library.Release();
}

uint8_t RecordByte(const uint8_t* record, int offset) {
    if (!record || !InRecord(offset, 1)) return 0;
    return record[offset];
}

int32_t RecordInt(const uint8_t* record, int offset) {
    int32_t v = 0;
    // Copied bytewise because the record is packed: FirstMessage, for example, starts at the odd
    // offset 163, where a direct int32 access would be misaligned.
    if (record && InRecord(offset, 4)) std::memcpy(&v, record + offset, 4);
    return v;
}

double RecordDouble(const uint8_t* record, int offset) {
    double v = 0.0;
    if (record && InRecord(offset, 8)) std::memcpy(&v, record + offset, 8);
    return v;
}

void WriteRecordInt(uint8_t* record, int offset, int32_t value) {
    if (record && InRecord(offset, 4)) std::memcpy(record + offset, &value, 4);
}

std::string RecordText(const uint8_t* record, int first, int last) {
    std::string text;
    // Checking last alone covers the range, since first lies between 0 and last. DeviceText, 167
    // to 295, yields at most 129 characters.
    if (!record || first < 0 || last < first || !InRecord(last, 1)) return text;
    for (int i = first; i <= last && record[i] != 0; ++i)
        text.push_back(static_cast<char>(record[i]));
    return text;
}

uint8_t PluginRecordByte(int offset) {
    return RecordByte(analyzerPlugin().AnalyzerDLLRecord, offset);
}

int32_t PluginRecordInt(int offset) {
    return RecordInt(analyzerPlugin().AnalyzerDLLRecord, offset);
}

double PluginRecordDouble(int offset) {
    return RecordDouble(analyzerPlugin().AnalyzerDLLRecord, offset);
}

void WritePluginRecordInt(int offset, int32_t value) {
    WriteRecordInt(analyzerPlugin().AnalyzerDLLRecord, offset, value);
}

std::string PluginRecordText(int first, int last) {
    return RecordText(analyzerPlugin().AnalyzerDLLRecord, first, last);
}

} // namespace engine
