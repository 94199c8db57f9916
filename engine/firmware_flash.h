#pragma once
// The instrument's program flash and EEPROM: firmware files (Intel-HEX text), the check of a
// file against the instrument's boot area, writing a firmware image block by block, its
// verification, and the flash and EEPROM dumps into the debug log's dump buffer.
//
// Plan of a firmware update (the firmware-update wizard drives it):
//   CheckUSBVersion  read the first 8192 flash bytes, load the file, compare the boot area;
//   FlashUSBDevice   load the file, trim it, write it from the first writable address on,
//                    block by block, each block read back;
//   VerifyUSBFlash   read the flash, load the file again, compare byte by byte.
// A firmware file is read line by line (CR LF or LF) through ParseHexLine until its end
// record; the first line that is not a usable record ends the load with its code. The file is
// closed on every way out, exceptions included.
//
// Writing waits 100 ms twice per block while the windows go on processing messages; a check,
// flash, verify or dump started meanwhile is refused (False, nothing sent).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A firmware image covers the whole 16-bit flash address space.
inline constexpr size_t kFlashImageSize = 65536;
// The boot area copy that CheckUSBVersion reads.
inline constexpr size_t kFlashCheckSize = 8192;
// The instrument's EEPROM.
inline constexpr int kEEPROMSize = 512;
// The largest write block the block buffer holds.
inline constexpr int kFlashBlockMax = 128;

// Results of ParseHexLine (and of loading a file).
inline constexpr int kHexData = 0;            // a data record, stored
inline constexpr int kHexEnd = 1;             // the end record
inline constexpr int kHexNoColon = -1;        // the line does not start with ':'
inline constexpr int kHexBadType = -2;        // a record type other than 00 and 01
inline constexpr int kHexBadChecksum = -3;    // the record's checksum is wrong (bytes stored)
inline constexpr int kHexBadRecord = -4;      // line too short for its count, or data outside
                                              // the image (nothing stored)
inline constexpr int kHexNothingToFlash = -5; // no byte other than $FF in the program area

// One Intel-HEX line into image[0 .. imageLength): ":" count(2) address(4) type(2) data(2 x
// count) checksum(2), hexadecimal digits of either case, characters after the checksum
// ignored. Returns one of the codes above. A data record is checked before anything is
// stored: a line shorter than its count needs, or data beyond the image, stores nothing
// (kHexBadRecord); a wrong checksum is found after the bytes are stored. A field that is not
// hexadecimal raises core::ConvertError ("'$<field>' is not a valid integer value").
int ParseHexLine(std::string_view Line, uint8_t* Image, size_t ImageLength);

// Reads the lines of a firmware file (CR LF or LF) into image (its current size is the room
// every record must fit) until the end record or the first negative code of ParseHexLine.
// Returns kHexEnd when the end record was read, the negative code, or kHexData when the text
// ended without an end record. Raises what ParseHexLine raises.
int ReadHexLines(std::istream& in, std::vector<uint8_t>& image);

// A firmware file that cannot be opened: "Cannot open file "<name>". <reason>".
class FirmwareFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The status bar of the window that runs a flash operation (the firmware-update wizard's or
// the set-up dialog's).
class FlashStatusBar {
public:
    virtual ~FlashStatusBar() = default;
    virtual void ShowStatus(const std::string& text) = 0;
    // The set-up window and the firmware-update window repaint while blocks are written.
    virtual void RepaintFlashWindows();
};

struct FirmwareFlashState {
    // The image of the last file loaded by CheckUSBVersion or FlashUSBDevice, in flash address
    // order; bytes the file does not define are $FF.
    std::vector<uint8_t> FlashImage;
    // A check, flash, verify or dump is running (the writer's waits process messages).
    bool FlashOperationRunning = false;
    // The waits of the writer, in ms; core::WaitMs unless a test records them.
    std::function<void(int)> Wait;
};

FirmwareFlashState& firmwareFlash();

// True when the instrument's boot area (0 .. First - 1, the four serial-number bytes excepted)
// and the area from Last up to 8192 agree with the file. False when a flash read fails, the
// layout cannot be read, the file cannot be loaded, a byte differs or another flash operation
// runs. Raises EUSBDeviceNotFound when the instrument is closed, FirmwareFileError when the
// file cannot be opened and core::ConvertError for a field that is not hexadecimal.
bool CheckUSBVersion(const std::string& HexFileName, FlashStatusBar& StatusBar);

// Loads the file and writes its program area into the flash (WriteUSBFlash). The image is
// trimmed after its last byte that is not $FF and cut to at most Last bytes. True only when
// every block was written and read back unchanged; False when the layout cannot be read, the
// file cannot be loaded, has no end record or nothing to write, or the writing failed. Raises
// as CheckUSBVersion.
bool FlashUSBDevice(const std::string& HexFileName, FlashStatusBar& StatusBar);

// Writes FlashImage from First to its end in blocks of BlockSize bytes (the last block padded
// with $FF); each block is announced on the status bar, written and read back, with a wait of
// 100 ms before each of the two transfers. A block size of 0 or above 128 is refused (status
// text, nothing written). A failed transfer ends the writing and marks the instrument closed.
// True when every block was written and read back unchanged. Raises EUSBDeviceNotFound (the
// quoted form) when the instrument is closed at a block.
bool WriteUSBFlash(int First, int BlockSize, FlashStatusBar& StatusBar);

// True when the flash 0 .. Top ($7FFF with Last above $2000, else $1FFF) equals the file, the
// four serial-number bytes excepted. At debug level 5 the range checked and every difference
// go to the debug log. Raises as CheckUSBVersion.
bool VerifyUSBFlash(const std::string& HexFileName);

// The program flash (8192 bytes below edition 3, else 32768) into the dump buffer in 64-byte
// blocks. False when a block does not come back whole. Raises EUSBDeviceNotFound when the
// instrument is closed.
bool ReadUSBFlashDump();

// EEPROM bytes 0 .. 511 into the dump buffer. False when the instrument is closed or a read
// fails.
bool ReadUSBEEPROMDump();

} // namespace engine
