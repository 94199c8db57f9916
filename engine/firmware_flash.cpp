/*
 * Moves program flash and EEPROM bytes between the USB instrument, firmware files and the debug
 * log's dump buffer. A file passes through LoadHexFile, ReadHexLines and ParseHexLine into a 64
 * KiB image; the check and the flashing use the shared FlashImage, the verification a private
 * copy. Each entry that talks to the instrument holds a FlashOperation, whose flag keeps a second
 * one out while the writer's waits process messages. WriteImage does the writing for both writing
 * entries and relies on its caller's guard.
 */
#include "engine/firmware_flash.h"

#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/message_wait.h"
#include "core/number_format.h"
#include "engine/sweep_upload.h"
#include "engine/usb_identification.h"
#include "engine/usb_instrument_reads.h"
#include "engine/usb_requests.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace engine {

namespace {

// A read counts as whole only when its Result equals this number. It divides 8192 and 32768
// evenly, so the read loops end exactly at the end of their range.
constexpr int kFlashReadBlock = 64;

void Trace(std::string_view line) {
    if (core::debugLog().DebugLevel >= 1) core::DebugLog(line);
}

// The digits are a minimum: a larger value is printed in full, and 16 characters hold the eight
// digits of a 32-bit value.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The field of count hexadecimal digits at pos (0-based); the caller made sure it is there.
unsigned HexField(std::string_view line, size_t pos, size_t count) {
    // Fields here have two or four digits, so value cannot overflow; "1A" gives 1 * 16 + 10 = 26.
    unsigned value = 0;
    for (size_t i = 0; i < count; ++i) {
        const int d = HexDigit(line[pos + i]);
        if (d < 0)
            throw core::ConvertError("'$" + std::string(line.substr(pos, count)) +
                                     "' is not a valid integer value");
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
}

const std::string& ZelkId() {
    return core::instrumentSettings().ZELK_ID;
}

// The serial number takes every second address: with SerialAddress $80 these are $80, $82, $84 and
// $86, while the bytes between them are still compared.
bool IsSerialByte(size_t address) {
    const size_t serial = instrumentReads().SerialAddress;
    return address == serial || address == serial + 2 || address == serial + 4 ||
           address == serial + 6;
}

void WaitFlash(int ms) {
    const FirmwareFlashState& f = firmwareFlash();
    if (f.Wait)
        f.Wait(ms);
    else
        core::WaitMs(ms);
}

// Marks a flash operation as running for its lifetime; refused when one runs already.
class FlashOperation {
public:
    // Remembers whether this object set the flag. A refused guard must not clear it on leaving, or
    // a third operation could start while the first still runs.
    FlashOperation() : refused_(firmwareFlash().FlashOperationRunning) {
        if (refused_)
            Trace("Flash operation already running, refused");
        else
            firmwareFlash().FlashOperationRunning = true;
    }
    ~FlashOperation() {
        if (!refused_) firmwareFlash().FlashOperationRunning = false;
    }
    // A copy would clear the flag on its own destruction, while the first guard still counts on
    // it.
    FlashOperation(const FlashOperation&) = delete;
    FlashOperation& operator=(const FlashOperation&) = delete;
    bool Refused() const { return refused_; }

private:
    bool refused_;
};

// Loads a firmware file into image (65536 x $FF first); the result of ReadHexLines.
int LoadHexFile(const std::string& fileName, std::vector<uint8_t>& image) {
    // Binary mode passes CR LF through unchanged; ReadHexLines removes the CR itself.
    std::ifstream in(fileName, std::ios::binary);
    if (!in.is_open())
        throw FirmwareFileError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    // Refilling drops the bytes of an earlier file and restores the full size after FlashUSBDevice
    // has trimmed FlashImage. When the open fails, the former content stays.
    image.assign(kFlashImageSize, 0xFF);
    return ReadHexLines(in, image);
}

std::string LoadFailedText(int code) {
    return "File loading failed. Error code =" + std::to_string(code);
}

// Loads the file into FlashImage and says how it went on the status bar: a failure with its
// code, the end record as success. The result of ReadHexLines.
int LoadFirmwareImage(const std::string& fileName, FlashStatusBar& StatusBar) {
    const int code = LoadHexFile(fileName, firmwareFlash().FlashImage);
    if (code < 0) StatusBar.ShowStatus(LoadFailedText(code));
    // A text without an end record returns kHexData and gets neither message.
    if (code == kHexEnd) StatusBar.ShowStatus("File loading successful");
    return code;
}

// The flash layout of request 0; False when it cannot be read.
bool FlashLayout(int& first, int& last, int& blockSize) {
    first = last = blockSize = 0;
    return GetUSBFlashAddress(first, last, blockSize, ZelkId());
}

// The caller must hold the FlashOperation. Writing runs up to the size of FlashImage, so a caller
// sets the end by resizing it.
bool WriteImage(int First, int BlockSize, FlashStatusBar& StatusBar) {
    Trace("Flashing USB Device");
    // Both block buffers have kFlashBlockMax bytes, and a size of 0 would never advance the loop.
    if (BlockSize <= 0 || BlockSize > kFlashBlockMax) {
        StatusBar.ShowStatus("Unsupported flash block size " + std::to_string(BlockSize));
        return false;
    }
    const std::vector<uint8_t>& image = firmwareFlash().FlashImage;
    const size_t n = image.size();
    bool unchanged = true;
    // A negative First counts as 0; a First at or past the image's end writes nothing and returns
    // true.
    for (size_t a = static_cast<size_t>(std::max(First, 0)); a < n;) {
        // Tested again for each block, because messages handled during the waits may have closed
        // the instrument.
        if (!usb().USBDeviceOpen) throw EUSBDeviceNotFound(USBNotFoundText(ZelkId(), true));
        uint8_t block[kFlashBlockMax];
        // With 64-byte blocks and 1000 image bytes written from 0, the last block starts at 960:
        // 40 bytes are copied and the other 24 stay $FF.
        std::memset(block, 0xFF, sizeof block);
        const size_t s = a;
        std::copy(image.begin() + static_cast<std::ptrdiff_t>(s),
                  image.begin() + static_cast<std::ptrdiff_t>(std::min(n, s + BlockSize)), block);
        a += static_cast<size_t>(BlockSize);
        StatusBar.ShowStatus("Flashing address " + Hex(static_cast<unsigned>(s), 4) + "..." +
                             Hex(static_cast<unsigned>(s + BlockSize - 1), 4) + " hex of " +
                             Hex(static_cast<unsigned>(n - 1), 4) + " hex");
        StatusBar.RepaintFlashWindows();
        WaitFlash(100);
        const int32_t address = static_cast<int32_t>(s);
        const UsbCall written = ReqFlashWrite(address, block, BlockSize, ZelkId());
        // A refused or failed block ends the writing; the instrument counts as closed.
        if (!written.Ok() || written.Result < 0) {
            usb().USBDeviceOpen = false;
            Trace("Flash write failed at " + Hex(static_cast<unsigned>(s), 4) + "hex");
            return false;
        }
        WaitFlash(100);
        uint8_t back[kFlashBlockMax];
        std::memset(back, 0, sizeof back);
        const UsbCall read = ReqFlashReadBack(address, back, BlockSize, ZelkId());
        if (!read.Ok() || read.Result < 0) {
            usb().USBDeviceOpen = false;
            Trace("Flash read-back failed at " + Hex(static_cast<unsigned>(s), 4) + "hex");
            return false;
        }
        // A short transfer or a differing byte is remembered but does not stop the loop: the
        // remaining blocks are still written, and the result is false.
        if (written.Result != BlockSize || read.Result != BlockSize ||
            std::memcmp(back, block, static_cast<size_t>(BlockSize)) != 0) {
            unchanged = false;
            Trace("Flash block " + Hex(static_cast<unsigned>(s), 4) + "hex read back changed");
        }
    }
    return unchanged;
}

} // namespace

void FlashStatusBar::RepaintFlashWindows() {
    // pending: the set-up dialog and the firmware-update wizard repaint here (their windows).
}

FirmwareFlashState& firmwareFlash() {
    static FirmwareFlashState state;
    return state;
}

// For ":02001000AB1231" the header sums to $02 + $00 + $10 + $00 = $12, the data $AB and $12 raise
// it to $CF, and the checksum $31 makes $100. A low byte of 0 means the record is intact.
int ParseHexLine(std::string_view Line, uint8_t* Image, size_t ImageLength) {
    if (Line.empty() || Line[0] != ':') return kHexNoColon;
    // Every record has count, address, type and checksum.
    if (Line.size() < 11) return kHexBadRecord;
    const unsigned count = HexField(Line, 1, 2);
    const unsigned address = HexField(Line, 3, 4);
    const unsigned type = HexField(Line, 7, 2);
    unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
    // The checksum of an end record is read right after the type: ":00000001FF" sums to 1 + $FF =
    // 256.
    if (type == 1) {
        const unsigned checksum = HexField(Line, 9, 2);
        return (sum + checksum) % 256 == 0 ? kHexEnd : kHexBadChecksum;
    }
    if (type != 0) return kHexBadType;
    if (Line.size() < 11 + 2 * size_t{count}) return kHexBadRecord;
    // A two-digit count is at most 255, so the buffer fits. Decoding into it first means that a
    // bad digit raises before Image is touched.
    uint8_t data[255];
    for (unsigned i = 0; i < count; ++i)
        data[i] = static_cast<uint8_t>(HexField(Line, 9 + 2 * size_t{i}, 2));
    const unsigned checksum = HexField(Line, 9 + 2 * size_t{count}, 2);
    if (size_t{address} + count > ImageLength) return kHexBadRecord;
    for (unsigned i = 0; i < count; ++i) {
        Image[address + i] = data[i];
        sum += data[i];
    }
    return (sum + checksum) % 256 == 0 ? kHexData : kHexBadChecksum;
}

// A blank line has no colon and ends the load with kHexNoColon; lines after the end record are not
// read.
int ReadHexLines(std::istream& in, std::vector<uint8_t>& image) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const int code = ParseHexLine(line, image.data(), image.size());
        if (code != kHexData) return code;
    }
    return kHexData;
}

// With first $800 and last $1E00, bytes $0 to $7FF and $1E00 to $1FFF are compared, and the
// program area between may differ. The file is loaded after the flash and the layout have been
// read, so a failed read leaves FlashImage as it was.
bool CheckUSBVersion(const std::string& HexFileName, FlashStatusBar& StatusBar) {
    Trace("Checking USB Version");
    if (!usb().USBDeviceOpen) throw EUSBDeviceNotFound(USBNotFoundText(ZelkId()));
    const FlashOperation operation;
    if (operation.Refused()) return false;

    std::vector<uint8_t> flash(kFlashCheckSize, 0xFF);
    // A short block does not stop the reading; the check fails after the loop rather than compare
    // $FF filler.
    bool whole = true;
    for (size_t a = 0; a < kFlashCheckSize; a += kFlashReadBlock) {
        const UsbCall call = ReqFlashRead(static_cast<int32_t>(a), true, ZelkId());
        // A failed transfer closed the instrument: nothing more can be read.
        if (!call.Ok()) return false;
        if (call.Result == kFlashReadBlock)
            std::copy_n(usb().USBBuffer.begin(), kFlashReadBlock, flash.begin() + a);
        else
            whole = false;
        StatusBar.ShowStatus("Reading flash address " + Hex(static_cast<unsigned>(a), 4) + " hex");
    }
    if (!whole) return false;

    int first, last, blockSize;
    if (!FlashLayout(first, last, blockSize)) return false;
    StatusBar.ShowStatus("");

    const int code = LoadFirmwareImage(HexFileName, StatusBar);
    if (code < 0) return false;
    std::vector<uint8_t>& image = firmwareFlash().FlashImage;
    // Without an end record the image keeps its 65536 bytes; either size covers the indexes
    // compared below.
    if (code == kHexEnd) image.resize(kFlashCheckSize);
    // Only what the copy holds is compared, whatever the layout says.
    const size_t bootEnd = std::min(static_cast<size_t>(first), kFlashCheckSize);
    for (size_t a = 0; a < bootEnd; ++a)
        if (!IsSerialByte(a) && image[a] != flash[a]) return false;
    for (size_t a = static_cast<size_t>(last); a < kFlashCheckSize; ++a)
        if (image[a] != flash[a]) return false;
    StatusBar.ShowStatus("Version Check successful!");
    return true;
}

// Layout and file are both settled before the first write request, so a failure up to that point
// leaves the program flash unwritten.
bool FlashUSBDevice(const std::string& HexFileName, FlashStatusBar& StatusBar) {
    const FlashOperation operation;
    if (operation.Refused()) return false;
    // A blocked firmware is written without the stop request.
    if (!identification().USBTrafficBlocked) StopUSBSweep();
    int first, last, blockSize;
    if (!FlashLayout(first, last, blockSize)) {
        Trace("Flash layout not read, nothing written");
        return false;
    }
    StatusBar.ShowStatus("");

    // Without its end record a file is not complete: nothing is written.
    if (LoadFirmwareImage(HexFileName, StatusBar) != kHexEnd) return false;
    std::vector<uint8_t>& image = firmwareFlash().FlashImage;
    // Searching backwards, rend() minus the hit is the index of the last byte other than $FF plus
    // one: such a byte at $1233 gives $1234, and an image of nothing but $FF gives 0.
    const auto lastUsed =
        std::find_if(image.rbegin(), image.rend(), [](uint8_t b) { return b != 0xFF; });
    const size_t used =
        std::min(static_cast<size_t>(image.rend() - lastUsed), static_cast<size_t>(last));
    if (used <= static_cast<size_t>(first)) {
        StatusBar.ShowStatus(LoadFailedText(kHexNothingToFlash));
        return false;
    }
    image.resize(used);
    // WriteUSBFlash cannot be used here: it would find the flag set by this function's own guard
    // and refuse.
    return WriteImage(first, blockSize, StatusBar);
}

bool WriteUSBFlash(int First, int BlockSize, FlashStatusBar& StatusBar) {
    const FlashOperation operation;
    if (operation.Refused()) return false;
    return WriteImage(First, BlockSize, StatusBar);
}

bool VerifyUSBFlash(const std::string& HexFileName) {
    Trace("Verifying USB Flash");
    if (!usb().USBDeviceOpen) throw EUSBDeviceNotFound(USBNotFoundText(ZelkId()));
    const FlashOperation operation;
    if (operation.Refused()) return false;
    int first, last, blockSize;
    if (!FlashLayout(first, last, blockSize)) return false;
    // A last of exactly $2000 still selects the 8192-byte range.
    const size_t top = last > 0x2000 ? 0x7FFF : 0x1FFF;
    const bool detail = core::debugLog().DebugLevel == 5;
    if (detail)
        core::DebugLog("Checking Flash Address Range " + Hex(static_cast<unsigned>(first), 4) +
                       "hex - " + Hex(static_cast<unsigned>(top), 4) + "hex");

    std::vector<uint8_t> flash(top + 1, 0xFF);
    for (size_t a = 0; a <= top; a += kFlashReadBlock) {
        const UsbCall call = ReqFlashRead(static_cast<int32_t>(a), false, ZelkId());
        if (!call.Ok() || call.Result != kFlashReadBlock) return false;
        std::copy_n(usb().USBBuffer.begin(), kFlashReadBlock, flash.begin() + a);
    }

    // A local image keeps FlashImage as the last check or flashing left it.
    std::vector<uint8_t> image;
    const int code = LoadHexFile(HexFileName, image);
    if (code < 0) return false;
    if (code == kHexEnd) image.resize(top + 1);

    bool equal = true;
    // The loop runs on past a difference so that debug level 5 can log each one.
    for (size_t a = 0; a <= top; ++a) {
        if (IsSerialByte(a) || image[a] == flash[a]) continue;
        equal = false;
        if (detail)
            core::DebugLog("Flash error at " + Hex(static_cast<unsigned>(a), 4) + "hex (2*" +
                           Hex(static_cast<unsigned>(a / 2), 4) + "hex), is " + Hex(flash[a], 2) +
                           "hex, should be " + Hex(image[a], 2) + "hex");
    }
    return equal;
}

bool ReadUSBFlashDump() {
    if (!usb().USBDeviceOpen) throw EUSBDeviceNotFound(USBNotFoundText(ZelkId()));
    const FlashOperation operation;
    if (operation.Refused()) return false;
    const size_t size = core::instrumentSettings().InstrumentKind < 3 ? 8192 : 32768;
    // The buffer is not resized here, so it must already hold size bytes. After a failed read the
    // earlier blocks are new and the rest is what was there before.
    auto& dump = core::debugLog().USBDumpBuffer;
    for (size_t a = 0; a < size; a += kFlashReadBlock) {
        const UsbCall call = ReqFlashRead(static_cast<int32_t>(a), false, ZelkId());
        if (!call.Ok() || call.Result != kFlashReadBlock) return false;
        std::copy_n(usb().USBBuffer.begin(), kFlashReadBlock, dump.begin() + a);
    }
    return true;
}

// Takes one request per byte, each answered in USBBuffer[0]. The bytes overwrite the first 512 of
// a flash dump, as both dumps share the buffer.
bool ReadUSBEEPROMDump() {
    if (!usb().USBDeviceOpen) return false;
    const FlashOperation operation;
    if (operation.Refused()) return false;
    auto& dump = core::debugLog().USBDumpBuffer;
    for (int a = 0; a < kEEPROMSize; ++a) {
        const UsbCall call = ReqReadEEPROM(a);
        if (!call.Ok() || call.Result < 1) return false;
        dump[static_cast<size_t>(a)] = usb().USBBuffer[0];
    }
    return true;
}

} // namespace engine
