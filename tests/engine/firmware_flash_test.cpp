// Firmware files and the flash operations against the simulated instrument (edition 3, first
// writable address $1000, block size 64): the Intel-HEX line reader, the check of a file
// against the boot area, writing a firmware block by block, its verification, the flash and
// EEPROM dumps, and the refusals (block sizes the buffer cannot hold, files that do not load,
// an operation started while one runs).

#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/number_format.h"
#include "engine/firmware_flash.h"
#include "engine/usb_identification.h"
#include "engine/usb_instrument_reads.h"
#include "tests/engine/sim_fixture.h"
#include "tests/support/intel_hex.h"
#include "tests/support/test_env.h"

#include <dirent.h>

#include <algorithm>
#include <numeric>
#include <sstream>

using namespace engine;

namespace {

// ---- the line reader ----

struct HexLineCase {
    // A line as ReadHexLines would hand it over, without its line end.
    const char* line;
    // Bytes in the image given to the parser. The 8192 cases put data just inside and just past
    // the end of an image smaller than 64 KB.
    size_t imageLength;
    // Expected return value: 0 for a data record, 1 for the end record, -1 without a leading
    // colon, -2 for another record type, -3 for a wrong checksum, -4 for a line too short or data
    // outside the image.
    int code;
    size_t address; // where the bytes 01 02 03 04 land when stored
    bool stored;
};

TEST(ParseHexLine, RecordsAndTheirCodes) {
    const HexLineCase cases[] = {
        {":0400100001020304E2", 65536, 0, 0x10, true},
        {":0400100001020304E3", 65536, -3, 0x10, true}, // stored before the checksum is tested
        {":0400100001020304e2", 65536, 0, 0x10, true},  // digits of either case
        {":00000001FF", 65536, 1, 0, false},
        {":00000001FE", 65536, -3, 0, false},
        {":020000040000FA", 65536, -2, 0, false}, // extended linear address
        {" :00000001FF", 65536, -1, 0, false},
        {"", 65536, -1, 0, false},
        {"0400100001020304E2", 65536, -1, 0, false},
        // Mended: a line shorter than its count needs, data beyond the image.
        {":0400100001020304", 65536, -4, 0x10, false},
        {":04001000010203", 65536, -4, 0x10, false},
        {":0000", 65536, -4, 0, false},
        {":04FFFE0001020304E6", 65536, -4, 0xFFFE, false},
        {":0420000001020304D2", 8192, -4, 0x2000, false},
        {":041FFC0001020304D7", 8192, 0, 0x1FFC, true}, // the last four bytes of a cut image
    };
    for (const HexLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Filled with $FF, which none of the stored bytes 1 to 4 equals, so a write shows up
        // wherever it lands.
        std::vector<uint8_t> image(c.imageLength, 0xFF);
        EXPECT_EQ(ParseHexLine(c.line, image.data(), image.size()), c.code);
        const std::vector<uint8_t> want = c.stored ? std::vector<uint8_t>{1, 2, 3, 4}
                                                   : std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF};
        // The second condition keeps the test inside the image: at $FFFE two bytes can be looked
        // at, at $2000 of an 8192-byte image none.
        for (size_t i = 0; i < 4 && c.address + i < image.size(); ++i)
            EXPECT_EQ(image[c.address + i], want[i]) << i;
        // Counting over the whole image also catches bytes written to a wrong address, which the
        // four comparisons above would miss.
        const size_t changed =
            image.size() - static_cast<size_t>(std::count(image.begin(), image.end(), 0xFF));
        EXPECT_EQ(changed, c.stored ? 4u : 0u);
    }
}

// The bad digit sits in a data byte, in the address and in the checksum. Each line must throw and
// leave the image untouched, so in the first one the good bytes 01 and 02 ahead of 0G are not
// stored either.
TEST(ParseHexLine, ANonHexDigitRaisesTheConversionError) {
    for (const char* line : {":0400100001020G04E2", ":0G00100001020304E2", ":00000001FX"}) {
        SCOPED_TRACE(line);
        std::vector<uint8_t> image(65536, 0xFF);
        EXPECT_THROW(ParseHexLine(line, image.data(), image.size()), core::ConvertError);
        EXPECT_EQ(std::count(image.begin(), image.end(), 0xFF), 65536);
    }
}

TEST(ReadHexLines, ReadsEitherLineEndUpToTheEndRecordOrTheFirstError) {
    struct Case {
        std::string text;
        // The code of the last line read: 1 or a negative code ends the reading, and 0 means the
        // text ran out after a data record.
        int code;
        // Shows where reading stopped: 4 bytes when the record in after was not reached, 8 when it
        // was.
        int bytesStored;
    };
    const std::string data = ":0400100001020304E2";
    const std::string after = ":0400200001020304D2"; // past the end record or an error
    // In the fourth case the empty line between the records counts as a line without a colon, so
    // it ends the reading with -1 and is not skipped.
    const Case cases[] = {
        {data + "\r\n:00000001FF\r\n" + after + "\r\n", 1, 4},
        {data + "\n:00000001FF\n" + after + "\n", 1, 4},
        {data + "\r\n" + after, 0, 8}, // no end record
        {data + "\r\n\r\n" + after + "\r\n", -1, 4},
        {data + "\n:020000040000FA\n" + after + "\n", -2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        std::vector<uint8_t> image(65536, 0xFF);
        EXPECT_EQ(ReadHexLines(in, image), c.code);
        EXPECT_EQ(65536 - std::count(image.begin(), image.end(), 0xFF), c.bytesStored);
    }
}

// ---- the operations against the simulated instrument ----

int OpenFileCount() {
    // Counts directory entries, so the result includes "." and ".." and the descriptor that
    // opendir itself holds. These are the same in each call: compare two results, and do not read
    // one as the number of open files.
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// Takes the place of the status bar and keeps the texts in the order they were shown, so a test
// can check the sequence as well as the final message.
struct RecordingBar : FlashStatusBar {
    std::vector<std::string> texts;
    int repaints = 0;
    void ShowStatus(const std::string& text) override { texts.push_back(text); }
    void RepaintFlashWindows() override { ++repaints; }
    bool Shown(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // An empty result can mean that nothing was shown or that the last text was empty, since the
    // operations also show "".
    std::string Last() const { return texts.empty() ? "" : texts.back(); }
};

// Upper-case hex padded with zeros to at least the given number of digits: Hex(5, 2) gives "05". A
// larger value is not cut to that width.
std::string Hex(unsigned v, int digits) {
    char t[16];
    std::snprintf(t, sizeof t, "%0*X", digits, v);
    return t;
}

class FlashTest : public simtest::SimTest {
protected:
    void SetUp() override {
        simtest::SimTest::SetUp();
        // These accessors return references to state that outlives a test, so each test starts by
        // overwriting it with defaults. This has to come before OpenInstrument, or the reset would
        // wipe what opening stores there.
        core::instrumentSettings() = core::InstrumentSettings{};
        core::instrumentSettings().InstrumentKind = 3;
        core::instrumentSettings().ZELK_ID = "TALVOR-ZELK 3+";
        identification() = IdentificationState{};
        instrumentReads() = InstrumentReadState{};
        firmwareFlash() = FirmwareFlashState{};
        // Replaces the real delay: the call returns at once, the requested milliseconds are
        // recorded, and a test can run code in the middle of an operation through duringWait_.
        firmwareFlash().Wait = [this](int ms) {
            waits_.push_back(ms);
            if (duringWait_) duringWait_();
        };
        folder_ = testenv::MakeTempFolder();
        ASSERT_TRUE(OpenInstrument());
    }

    void TearDown() override {
        core::DebugLogShutdown();
        // The Wait function installed in SetUp captures this fixture. Resetting the state drops it
        // before the fixture is destroyed and the pointer dangles.
        firmwareFlash() = FirmwareFlashState{};
        simtest::SimTest::TearDown();
    }

    // Closes the device, changes the simulator's environment variables and opens it again, since
    // the settings are taken up when the instrument is built. A failed ASSERT in here leaves just
    // this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void Reopen(std::vector<std::pair<const char*, std::string>> vars) {
        engine::CloseUSBDevice();
        Configure(std::move(vars));
        ASSERT_TRUE(OpenInstrument());
    }

    // Asks the simulator directly instead of going through the engine's read functions, which
    // gives the tests an independent view of what the instrument holds. The default of $8000 is
    // the whole 32 KB.
    std::vector<uint8_t> SimFlash(int count = 0x8000) {
        std::vector<uint8_t> flash(static_cast<size_t>(count));
        EXPECT_EQ(SimEntry<zelk_sim_read_flash_fn>("zelk_sim_read_flash")(flash.data(), 0, count),
                  count);
        return flash;
    }

    // The name is appended without a separator, and an existing file of that name is replaced, so
    // a loop can reuse one name for its cases.
    std::string File(const std::string& name, const std::string& text) {
        testenv::WriteFile(folder_ + name, text);
        return folder_ + name;
    }

    // The instrument's flash as a firmware file, written by the simulator.
    std::string OwnFlashFile() {
        const std::string path = folder_ + "own.hex";
        EXPECT_EQ(
            SimEntry<zelk_sim_write_flash_hex_fn>("zelk_sim_write_flash_hex")(path.c_str(), -1, -1),
            0);
        return path;
    }

    // The instrument's flash with the program area $1000 ... $5F20 changed and $FF after it.
    std::vector<uint8_t> NewFirmware() {
        // Starting from the present flash keeps the boot area below $1000 identical, without which
        // the firmware would be refused as incompatible.
        std::vector<uint8_t> bytes = SimFlash();
        // The mask keeps these bytes at $7F or less, so none looks like erased flash. At $1000 the
        // product is a multiple of 128 and the byte becomes 5.
        for (size_t a = 0x1000; a <= 0x5F20; ++a)
            bytes[a] = static_cast<uint8_t>((a * 13 + 5) & 0x7F);
        // The last byte that is not $FF, which sets where the writing has to end.
        bytes[0x5F20] = 0x42;
        std::fill(bytes.begin() + 0x5F21, bytes.end(), uint8_t{0xFF});
        return bytes;
    }

    std::vector<ZelkSimTransfer> FlashWrites() {
        std::vector<ZelkSimTransfer> out;
        // Request 238 serves both directions. The type $40, a vendor request from host to device,
        // separates the writes from the reads.
        for (const ZelkSimTransfer& t : Transfers())
            if (t.request == 238 && t.requesttype == 0x40) out.push_back(t);
        return out;
    }

    void StartDebugLog(int level) {
        // The file has to exist before the log starts, as it carries the level. DebugText later
        // reads the log from the same file.
        testenv::WriteFile(folder_ + "Debug.txt", "DebugLevel=" + std::to_string(level) + "\r\n");
        core::DebugLogStartup(folder_);
    }
    std::string DebugText() {
        // The log is ended before its file is read, so messages after this call need a new
        // StartDebugLog.
        core::DebugLogShutdown();
        return testenv::ReadFile(folder_ + "Debug.txt");
    }

    std::string folder_;
    // One entry in milliseconds for each call of Wait, in order.
    std::vector<int> waits_;
    // Empty unless a test sets it; the Wait function checks for that before calling.
    std::function<void()> duringWait_;
    RecordingBar bar_;
};

TEST_F(FlashTest, AFileOfTheInstrumentsOwnFlashChecksAndVerifies) {
    const std::string crlf = testenv::ReadFile(OwnFlashFile());
    std::string lf = crlf;
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    // The same records with CR LF and with LF alone must give the same result.
    for (const std::string& text : {crlf, lf}) {
        SCOPED_TRACE(text.size());
        const std::string path = File("firmware.hex", text);
        bar_ = RecordingBar{};
        EXPECT_TRUE(CheckUSBVersion(path, bar_));
        // The check reads the first 8192 bytes in blocks of 64, one text each: 8192 / 64 = 128,
        // the last at 127 * 64 = $1FC0. Three more texts follow for the layout, the loading and
        // the comparison.
        ASSERT_EQ(bar_.texts.size(), 128u + 3u);
        EXPECT_EQ(bar_.texts[0], "Reading flash address 0000 hex");
        EXPECT_EQ(bar_.texts[127], "Reading flash address 1FC0 hex");
        EXPECT_EQ(bar_.texts[128], "");
        EXPECT_EQ(bar_.texts[129], "File loading successful");
        EXPECT_EQ(bar_.texts[130], "Version Check successful!");
        EXPECT_TRUE(VerifyUSBFlash(path));
    }
    // Neither the check nor the verification may write to the flash or wait.
    EXPECT_TRUE(FlashWrites().empty());
    EXPECT_TRUE(waits_.empty());
}

TEST_F(FlashTest, ANewProgramIsWrittenUpToItsLastByteThatIsNotFF) {
    const std::vector<uint8_t> firmware = NewFirmware();
    const std::string path = File("new.hex", testenv::IntelHexFile(firmware, 0, 0x7FFF));
    identification().USBTrafficBlocked = false;
    // Drops the transfers made while opening, so that the first one in the log below belongs to
    // FlashUSBDevice.
    ClearLog();
    ASSERT_TRUE(FlashUSBDevice(path, bar_));

    // 317 blocks of 64 bytes from $1000; the last one $5F00 ... $5F3F ends in $FF padding.
    const std::vector<ZelkSimTransfer> writes = FlashWrites();
    // From $1000 to $5F20 is an offset of 20256 bytes, and 20256 / 64 = 316.5, so the last byte
    // lies in the block with index 316, the 317th.
    ASSERT_EQ(writes.size(), 317u);
    EXPECT_EQ(writes.front().index, 0x1000);
    EXPECT_EQ(writes.back().index, 0x5F00);
    for (const ZelkSimTransfer& w : writes) {
        EXPECT_EQ(w.value, 255);
        EXPECT_EQ(w.size, 64);
    }
    const ZelkSimTransfer& last = writes.back();
    // $5F00 to $5F20 are 33 bytes of program; the other 31 of the block are filled up with $FF.
    EXPECT_TRUE(std::equal(last.data, last.data + 33, firmware.begin() + 0x5F00));
    EXPECT_EQ(std::count(last.data + 33, last.data + 64, 0xFF), 31);
    // The stop request first, then for every block its write and its read-back.
    const std::vector<ZelkSimTransfer> all = Transfers();
    EXPECT_EQ(all.front().request, 14);
    size_t readBacks = 0;
    // Stops one short of the end because the body looks at the following transfer. A final write
    // without a read-back would leave the count below at 316.
    for (size_t i = 0; i + 1 < all.size(); ++i)
        if (all[i].request == 238 && all[i].requesttype == 0x40) {
            EXPECT_EQ(all[i + 1].request, 238);
            EXPECT_EQ(all[i + 1].value, 238);
            EXPECT_EQ(all[i + 1].index, all[i].index);
            ++readBacks;
        }
    EXPECT_EQ(readBacks, 317u);

    // Status: layout read, file loaded, then one text per block.
    ASSERT_GE(bar_.texts.size(), 3u);
    EXPECT_EQ(bar_.texts[0], "");
    EXPECT_EQ(bar_.texts[1], "File loading successful");
    EXPECT_EQ(bar_.texts[2], "Flashing address 1000...103F hex of 5F20 hex");
    EXPECT_EQ(bar_.Last(), "Flashing address 5F00...5F3F hex of 5F20 hex");
    EXPECT_EQ(bar_.texts.size(), 2u + 317u);
    EXPECT_EQ(bar_.repaints, 317);
    // Two waits of 100 ms per block, 634 entries in all. The parentheses matter: braces would make
    // a vector of the two numbers.
    EXPECT_EQ(waits_, std::vector<int>(2 * 317, 100));

    // Comparing all 32 KB also shows that the boot area is unchanged and that the flash behind the
    // last written block reads $FF.
    EXPECT_EQ(SimFlash(), firmware);
    EXPECT_TRUE(VerifyUSBFlash(path));
    // The checksum is now the sum over the program area the instrument holds.
    EXPECT_EQ(GetUSBChecksum(), std::accumulate(firmware.begin() + 0x1000, firmware.end(), 0LL));
}

TEST_F(FlashTest, OnlyTheSerialNumberMayDifferFromTheBootArea) {
    const std::vector<uint8_t> flash = SimFlash();
    std::vector<uint8_t> serial = flash;
    // The four bytes that may differ between instruments. XOR with a value other than zero is
    // certain to change each of them, whatever the flash holds.
    for (size_t a : {108, 110, 112, 114})
        serial[a] ^= 0x5A;
    const std::string serialFile = File("serial.hex", testenv::IntelHexFile(serial, 0, 0x7FFF));
    EXPECT_TRUE(CheckUSBVersion(serialFile, bar_));
    EXPECT_TRUE(VerifyUSBFlash(serialFile));

    std::vector<uint8_t> boot = flash;
    // One changed bit inside the boot area, which ends at $0FFF here, is enough for a refusal.
    boot[0x0800] ^= 1;
    const std::string bootFile = File("boot.hex", testenv::IntelHexFile(boot, 0, 0x7FFF));
    bar_ = RecordingBar{};
    EXPECT_FALSE(CheckUSBVersion(bootFile, bar_));
    // The file itself loads, so the refusal shows in the return value and in the missing success
    // text, not in an error message.
    EXPECT_EQ(bar_.Last(), "File loading successful");
    EXPECT_FALSE(VerifyUSBFlash(bootFile));
}

TEST_F(FlashTest, ABootAreaBeyondTheCheckedCopyIsComparedWithinTheCopy) {
    ASSERT_NO_FATAL_FAILURE(Reopen({{"ZELK_SIM_FIRST", "0x3000"}}));
    const std::vector<uint8_t> flash = SimFlash();
    struct Case {
        size_t address; // the byte that differs
        bool compatible;
    };
    // The copy compared holds 8192 bytes, up to $1FFF, while the boot area now reaches $2FFF. The
    // first case is the last byte compared; the other two differ in the boot area but past the
    // copy, and pass.
    for (const Case c : {Case{0x1FFF, false}, Case{0x2000, true}, Case{0x2FFF, true}}) {
        SCOPED_TRACE(c.address);
        std::vector<uint8_t> file = flash;
        file[c.address] ^= 0x10;
        bar_ = RecordingBar{};
        EXPECT_EQ(CheckUSBVersion(File("boot.hex", testenv::IntelHexFile(file, 0, 0x7FFF)), bar_),
                  c.compatible);
        EXPECT_EQ(bar_.Last(),
                  c.compatible ? "Version Check successful!" : "File loading successful");
    }
}

TEST_F(FlashTest, ABlockSizeTheBufferCannotHoldIsRefused) {
    // Zero could not advance through the flash, and 200 is more than the transfer buffer takes.
    for (int size : {0, 200}) {
        SCOPED_TRACE(size);
        ASSERT_NO_FATAL_FAILURE(Reopen({{"ZELK_SIM_BLOCKSIZE", std::to_string(size)}}));
        const std::string path = File("new.hex", testenv::IntelHexFile(NewFirmware(), 0, 0x7FFF));
        bar_ = RecordingBar{};
        ClearLog();
        EXPECT_FALSE(FlashUSBDevice(path, bar_));
        EXPECT_EQ(bar_.Last(), "Unsupported flash block size " + std::to_string(size));
        EXPECT_TRUE(FlashWrites().empty());
        EXPECT_TRUE(waits_.empty());
        // The refusal comes before the first write and leaves the device open, unlike a failed
        // transfer.
        EXPECT_TRUE(usb().USBDeviceOpen);
    }
}

TEST_F(FlashTest, AFailedTransferStopsTheWritingAndTheVerificationListsTheDifferences) {
    // Blocks 1 and 2 are the 238 transfers 1 to 4; the third block's write is the fifth.
    ASSERT_NO_FATAL_FAILURE(Reopen({{"ZELK_SIM_FAULTS", "238@5"}}));
    const std::vector<uint8_t> firmware = NewFirmware();
    const std::string path = File("new.hex", testenv::IntelHexFile(firmware, 0, 0x7FFF));
    EXPECT_FALSE(FlashUSBDevice(path, bar_));
    EXPECT_FALSE(usb().USBDeviceOpen);
    // The simulator logs the failed write too: two complete blocks and the third one's write.
    EXPECT_EQ(FlashWrites().size(), 3u);
    // Two waits for each of the two finished blocks and one for the third, which is given up
    // before its second.
    EXPECT_EQ(waits_.size(), 5u);
    EXPECT_EQ(bar_.Last(), "Flashing address 1080...10BF hex of 5F20 hex");

    // The failed transfer closed the device, and the verification needs it open.
    ASSERT_TRUE(OpenInstrument());
    StartDebugLog(5);
    EXPECT_FALSE(VerifyUSBFlash(path));
    const std::string log = DebugText();
    EXPECT_NE(log.find("Checking Flash Address Range 1000hex - 7FFFhex at"), std::string::npos);
    // The simulator's fault loses the third block's acknowledgement: three blocks arrived, the
    // rest of the program area was erased.
    const std::vector<uint8_t> flash = SimFlash();
    // Three blocks of 64 bytes end at $1000 + 3 * $40 = $10C0, the first address that differs.
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + 0x10C0, firmware.begin()));
    EXPECT_EQ(flash[0x10C0], 0xFF);
    // The message gives the byte address and the same place as a word address, $10C0 / 2 = $0860.
    // The expected byte is ($10C0 * 13 + 5) & $7F = $45.
    const std::string first = "Flash error at 10C0hex (2*0860hex), is FFhex, should be " +
                              Hex(firmware[0x10C0], 2) + "hex at";
    EXPECT_NE(log.find(first), std::string::npos) << first;
    // $10BF is the last byte that arrived, and at $5F21 file and flash both hold $FF, so neither
    // may be listed.
    EXPECT_EQ(log.find("Flash error at 10BF"), std::string::npos);
    EXPECT_EQ(log.find("Flash error at 5F21"), std::string::npos);
}

TEST_F(FlashTest, FilesThatCannotBeLoadedAreReportedAndNothingIsWritten) {
    // A valid record at the first writable address. Files that begin with it have something to
    // write, which shows that a later error holds back the good part as well.
    const std::string good = ":0410000001020304E2\r\n";
    struct Case {
        std::string text;
        int code;
    };
    // Codes -1 to -4 come from the line reader. Code -5 means that the file was read without error
    // but has no byte other than $FF from the first writable address on.
    const Case cases[] = {
        {good + "x:00000001FF\r\n", -1},
        {good + ":020000040000FA\r\n:00000001FF\r\n", -2},
        {good + ":0410040001020304E2\r\n:00000001FF\r\n", -3},
        {good + ":04100800010203\r\n:00000001FF\r\n", -4},
        {good + ":04FFFE0001020304E6\r\n:00000001FF\r\n", -4},
        {":04000000FFFFFFFF00\r\n:00000001FF\r\n", -5}, // nothing but $FF
        {":0400100001020304E2\r\n:00000001FF\r\n", -5}, // boot area only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = File("bad.hex", c.text);
        const std::string failed = "File loading failed. Error code =" + std::to_string(c.code);
        bar_ = RecordingBar{};
        ClearLog();
        EXPECT_FALSE(FlashUSBDevice(path, bar_));
        EXPECT_EQ(bar_.Last(), failed);
        EXPECT_TRUE(FlashWrites().empty());
        // The -5 files have no faulty record and fail for want of anything to write, so that code
        // is tested for FlashUSBDevice alone.
        if (c.code != -5) {
            bar_ = RecordingBar{};
            EXPECT_FALSE(CheckUSBVersion(path, bar_));
            EXPECT_EQ(bar_.Last(), failed);
            EXPECT_FALSE(VerifyUSBFlash(path));
        }
    }
    // Without its end record a file is not written.
    ClearLog();
    EXPECT_FALSE(FlashUSBDevice(File("cut.hex", good), bar_));
    EXPECT_TRUE(FlashWrites().empty());
    EXPECT_TRUE(usb().USBDeviceOpen);
}

TEST_F(FlashTest, FileErrorsAreRaisedAndTheFileIsClosed) {
    // Taken before the first attempt and compared after four exceptions: a file left open by one
    // of them would raise the count.
    const int files = OpenFileCount();
    const std::string bad = File("bad.hex", ":0410000001020304E2\r\n:04101000010G0304D5\r\n");
    EXPECT_THROW(CheckUSBVersion(bad, bar_), core::ConvertError);
    EXPECT_THROW(FlashUSBDevice(bad, bar_), core::ConvertError);
    EXPECT_THROW(VerifyUSBFlash(bad), core::ConvertError);
    EXPECT_THROW(VerifyUSBFlash(folder_ + "missing.hex"), FirmwareFileError);
    EXPECT_EQ(OpenFileCount(), files);
    // The exceptions must also clear the running flag, or each later operation would be refused.
    EXPECT_FALSE(firmwareFlash().FlashOperationRunning);
    EXPECT_TRUE(FlashWrites().empty());
    // A closed instrument raises the not-found error.
    engine::CloseUSBDevice();
    // The file still has its bad digit, so getting this error and not ConvertError shows that the
    // device is tested before the file is parsed.
    EXPECT_THROW(CheckUSBVersion(bad, bar_), EUSBDeviceNotFound);
    EXPECT_THROW(VerifyUSBFlash(bad), EUSBDeviceNotFound);
    EXPECT_THROW(ReadUSBFlashDump(), EUSBDeviceNotFound);
    // The EEPROM dump reports a closed device by returning false, where the flash dump throws.
    EXPECT_FALSE(ReadUSBEEPROMDump());
}

TEST_F(FlashTest, TheCheckFailsWhenTheFlashCannotBeRead) {
    const std::string own = OwnFlashFile();
    for (const char* fault : {"238@3", "238:10"}) {
        SCOPED_TRACE(fault);
        ASSERT_NO_FATAL_FAILURE(Reopen({{"ZELK_SIM_FAULTS", fault}}));
        bar_ = RecordingBar{};
        EXPECT_FALSE(CheckUSBVersion(own, bar_));
        // The flash is read before the file is loaded, so a failed read ends the check before
        // either text appears.
        EXPECT_FALSE(bar_.Shown("File loading successful"));
        EXPECT_FALSE(bar_.Shown("Version Check successful!"));
    }
}

TEST_F(FlashTest, AnOperationStartedWhileFlashingIsRefused) {
    const std::string path = File("new.hex", testenv::IntelHexFile(NewFirmware(), 0, 0x7FFF));
    const std::string own = OwnFlashFile();
    std::vector<bool> results;
    int sentDuring = -1;
    bool first = true;
    duringWait_ = [&] {
        // Flashing waits many times, but the attempts are made in the first wait alone. The flag
        // is cleared before the calls below, so a wait inside one of them could not start the
        // attempts again.
        if (!first) return;
        first = false;
        const int before = static_cast<int>(Transfers().size());
        RecordingBar other;
        // The elements of a braced list are evaluated from left to right, so the six operations
        // run one after another, all while the outer one is still in progress.
        results = {CheckUSBVersion(own, other), VerifyUSBFlash(own),
                   FlashUSBDevice(path, other), WriteUSBFlash(0x1000, 64, other),
                   ReadUSBFlashDump(),          ReadUSBEEPROMDump()};
        // Zero shows that the refused operations did not reach the instrument, where they would
        // have come between a block's write and its read-back.
        sentDuring = static_cast<int>(Transfers().size()) - before;
        EXPECT_TRUE(other.texts.empty());
    };
    EXPECT_TRUE(FlashUSBDevice(path, bar_));
    EXPECT_EQ(results, std::vector<bool>(6, false));
    EXPECT_EQ(sentDuring, 0);
    EXPECT_FALSE(firmwareFlash().FlashOperationRunning);
    // The outer operation was not disturbed: the whole file is in the flash.
    EXPECT_TRUE(VerifyUSBFlash(path));
}

TEST_F(FlashTest, TheDumpsCopyTheFlashAndTheEEPROM) {
    // A reference to the one buffer both dumps fill from its start, so each dump has to be
    // compared before the next one overwrites it.
    auto& dump = core::debugLog().USBDumpBuffer;
    ASSERT_TRUE(ReadUSBFlashDump());
    const std::vector<uint8_t> flash = SimFlash();
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), dump.begin()));

    ASSERT_TRUE(ReadUSBEEPROMDump());
    std::vector<uint8_t> eeprom(512);
    ASSERT_EQ(SimEntry<zelk_sim_read_eeprom_fn>("zelk_sim_read_eeprom")(eeprom.data(), 512), 512);
    EXPECT_TRUE(std::equal(eeprom.begin(), eeprom.end(), dump.begin()));

    // Below edition 3: 8192 bytes.
    ASSERT_NO_FATAL_FAILURE(Reopen({{"ZELK_SIM_PRODUCT", "TALVOR-ZELK"}}));
    core::instrumentSettings().InstrumentKind = 2;
    // A marker value for the bytes behind the smaller dump; dump[8192] still holding it shows that
    // the read stopped in time.
    dump.fill(0xEE);
    ClearLog();
    ASSERT_TRUE(ReadUSBFlashDump());
    // 8192 bytes in blocks of 64 are 128 transfers, with no other request in between.
    EXPECT_EQ(Transfers().size(), 128u);
    const std::vector<uint8_t> small = SimFlash(8192);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), dump.begin()));
    EXPECT_EQ(dump[8192], 0xEE);

    // A read that fails.
    ASSERT_NO_FATAL_FAILURE(Reopen({{"ZELK_SIM_FAULTS", "21@7"}}));
    EXPECT_FALSE(ReadUSBEEPROMDump());
    ASSERT_NO_FATAL_FAILURE(Reopen({{"ZELK_SIM_FAULTS", "238:20"}}));
    EXPECT_FALSE(ReadUSBFlashDump());
}

TEST_F(FlashTest, TheMemoryFileKeepsTheFlashAcrossARestart) {
    const std::string memory = folder_ + "memory.bin";
    // Names the file in which the simulator keeps its memory between two openings.
    ASSERT_NO_FATAL_FAILURE(Reopen({{"ZELK_SIM_MEMORY", memory}}));
    const std::vector<uint8_t> firmware = NewFirmware();
    const std::string path = File("new.hex", testenv::IntelHexFile(firmware, 0, 0x7FFF));
    ASSERT_TRUE(FlashUSBDevice(path, bar_));
    // The instrument is built anew from the environment, as in another process.
    ASSERT_NO_FATAL_FAILURE(Reopen({{"ZELK_SIM_MEMORY", memory}}));
    EXPECT_EQ(SimFlash(), firmware);
    EXPECT_TRUE(VerifyUSBFlash(path));
    EXPECT_EQ(GetUSBChecksum(), std::accumulate(firmware.begin() + 0x1000, firmware.end(), 0LL));
    // Without the file the instrument has its built-in flash again.
    unsetenv("ZELK_SIM_MEMORY");
    ASSERT_NO_FATAL_FAILURE(Reopen({}));
    // The built-in flash differs from the new firmware, which shows that the success above came
    // from the memory file and not from state left in the process.
    EXPECT_FALSE(VerifyUSBFlash(path));
}

} // namespace
