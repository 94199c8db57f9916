#pragma once
// The simulated instrument's firmware: the state of one instrument and its answers to the
// vendor requests on endpoint 0.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One uploaded sweep, kept as the firmware received it (decoded by later stages).
struct SweepUpload {
    std::vector<uint8_t> Header;                // request 64
    std::vector<std::vector<uint8_t>> Words;    // requests 65, 66, 67, 68, 71, 75 in order
    std::vector<int> WordRequests;              // the request code of each word
    std::vector<std::vector<uint8_t>> Segments; // request 73 payloads, by arrival
    std::vector<int> SegmentIndexes;            // wValue of each segment
    std::vector<int> SegmentLog;                // wIndex of each segment (1 logarithmic)
    int StartParameter = -1;                    // wValue of the last request 13
    int Starts = 0;
    int Stops = 0;
};

// The sweep header as the firmware reads it (request 64).
struct DecodedHeader {
    int PeriodsPerPoint = 0;
    int SegmentGap = 0;
    int SegmentCount = 0;
    int TimingCode = 0;
    int LeadIn = 0;
    int LogSweep = 0;
};

// One segment record (request 73) as the firmware reads it.
struct DecodedSegment {
    int Index = 0;            // wValue
    bool Logarithmic = false; // wIndex 1
    int Count = 0;
    int RFMult = 0;        // bits 0-4 of byte 2
    int LOMult = 0;        // bits 0-4 of byte 3
    int PreMultIndex = 0;  // bits 5-7 of byte 2 (low three bits), of byte 3 (high three)
    int64_t StartWord = 0; // linear: 40 bits, 2^40 x start / (LO x RF multiplier)
    int64_t StepWord = 0;  // linear: 48 bits signed, 2^48 x step / (LO x RF multiplier)
    double Start = 0;      // logarithmic: 2^32 x start / (LO x RF multiplier)
    double Ratio = 0;      // logarithmic: frequency ratio from point to point
};

bool DecodeHeader(const std::vector<uint8_t>& bytes, DecodedHeader& header);
bool DecodeSegment(const std::vector<uint8_t>& bytes, int index, bool logarithmic,
                   DecodedSegment& segment);
// The base-256 float of 7 bytes: (bytes 0-5) x 256^(e - 5), e = byte 6 as a signed byte.
double DecodeUSBFloat(const uint8_t* bytes);

// One point the instrument steps through in an uploaded sweep.
struct DecodedPoint {
    // The RF synthesizer's frequency relative to its effective clock, from the segment words,
    // multipliers and (when the pre-multiplier is on) the pre-multiplier factor.
    double Normalised = 0;
    // When the instrument leaves the point, in ms from the sweep start: lead-in, one point
    // time per point (two for a one-point segment), the gap after every segment.
    double TimeMs = 0;
    // What the TX DDS runs on at this point: its 32-bit tuning word (the point's 40-bit word
    // times the segment's LO multiplier, shifted down 8 bits, so that word x RFMult x clock
    // (x pre-multiplier factor) / 2^32 is the point's frequency), the segment's RF multiplier
    // and pre-multiplier index.
    uint32_t TxWord = 0;
    int RFMult = 0;
    int PreMultIndex = 0;
};

// The 32-bit TX word of a point whose 40-bit word is word40 in a segment with LO multiplier
// loMult: (word40 x loMult) shifted down 8 bits, low 32 bits.
uint32_t TxWordOfPoint(int64_t word40, int loMult);

struct FirmwareState;
// The factor by which the clock stage of an instrument with a pre-multiplier multiplies the
// DDS reference clock at pre-multiplier index `index`, whether the automatic pre-multiplier is
// on or off; 1 without the stage, before the program has set an index since power-up, and for
// an index outside the table (255 is the program's "powered down").
double PreMultFactorOf(const FirmwareState& fw, int index);
// The pre-multiplier index in use in a sweep segment: with the automatic pre-multiplier on the
// segment's own index, else the index set by request 113.
int PreMultIndexInUse(const FirmwareState& fw, int segmentIndex);
// The frequency the TX synthesizer produces at a point (Hz) for the reference clock given:
// its 32-bit word x RF multiplier x clock (x pre-multiplier factor) / 2^32.
double TxFrequencyOfPoint(const FirmwareState& fw, const DecodedPoint& p, double clock);
// Every point of the uploaded sweep in stepping order; False when header or a segment does
// not decode.
bool DecodeSweepPoints(const FirmwareState& fw, std::vector<DecodedPoint>& points);

// What the TX DDS uses now (the answers of requests 53, 58 and 114).
struct DDSInUse {
    uint32_t TuningWord = 0;
    uint8_t ClockMult = 1;
    uint8_t PreMultIndex = 0;
};
// After power-up: word 0, multiplier 1 and the pre-multiplier index set (request 113). After
// a fixed frequency (request 4): the TX word of request 76, the TX multiplier of request 4's
// wValue and the pre-multiplier index set. After a sweep start (request 13): those of the point
// being swept at fw.NowMs (the first point during the lead-in, the last one after the end or
// the point where request 14 stopped it); a sweep that does not decode keeps the previous
// values.
DDSInUse CurrentDDSInUse(const FirmwareState& fw);

struct FirmwareState {
    int Major = 5;
    int Minor = 22;
    uint8_t Features = 0;      // request 242: a set bit means the feature is absent
    uint8_t MinTimerMult = 12; // request 243
    uint8_t MaxSegments = 100; // request 63 (255 means 40)
    double Clock = 12000000.0; // stored reference clock, request 70
    uint32_t SettingsWord = 0; // requests 78/79
    uint16_t RawTemperature = 328;
    uint16_t TemperatureOffset = 0;
    bool TemperatureOffsetSet = false;
    bool Blocked = false; // the boot-area marker word is 0
    int64_t ChecksumOverride = -1;
    uint8_t PowerUpByte = 255; // EEPROM byte 0 at the model's build (255 on, else off)

    // ---- Run-time state: back to power-up at the build and on request 112 ----
    uint8_t PreMultIndex = 0; // request 113 (255: powered down before switching off)
    bool PreMultSet = false;  // request 113 came since power-up
    uint8_t PreMultOn = 0;    // request 115 (the automatic pre-multiplier)
    uint8_t Power = 1;        // request 96; at power-up from EEPROM byte 0
    uint8_t S11S21 = 0, Switchbox = 0, Switchbox2 = 0, RFOff = 0;
    int TxLevel = 0, LoLevel = 0;
    uint32_t LoWord = 0, TxWord = 0; // request 76, applied by request 4
    enum class DDSSource { PowerUp, Fixed, Sweep };
    DDSSource Source = DDSSource::PowerUp; // what requests 53, 58, 114 report
    DDSInUse Fixed;                        // the fixed frequency of request 4
    DDSInUse LastInUse;                    // kept when a sweep does not decode
    double SweepStartMs = 0;               // NowMs of the last request 13
    double SweepStopMs = -1;               // NowMs of the request 14 after it; -1 running
    int IdleSwitch = -1;
    // The signal generator: the LO multiplier of the last request 4 (high byte of wValue), the
    // mode of the running modulation (request 144; -1 stopped) and the last wValue and wIndex
    // of each of the requests 146 .. 158 (-1: not received), among them the stack limit (152)
    // and the modulation delay (154).
    uint8_t FixedLOMult = 1;
    int ModulationMode = -1;
    static constexpr int kFirstModRequest = 146, kModRequests = 13;
    std::array<int, kModRequests> ModValue{};
    std::array<int, kModRequests> ModIndex{};
    int ModStopPolls = 0; // answers of request 145 before it reports 115; -1 = never
    int ModStopCount = 0;
    // The model's time in ms, set by the caller before each request (the sweep's progress).
    double NowMs = 0;
    // The flash as the boot loader keeps it: First is the first address it writes (the boot
    // area below it protects itself), Last the last address of the program area, BlockSize
    // the write block size it announces (request 0).
    uint16_t FlashFirst = 0x1000;
    // Edition 3 has the pre-multiplier clock stage (and the large flash).
    bool HasPreMult = true;
    uint16_t FlashLast = 0x7FFF;
    uint8_t BlockSize = 64;
    bool FlashInfoFourBytes = false;
    // A block has been written since the flash was made: the checksum (request 151) is then
    // the sum over the program area, no longer the release's.
    bool FlashWritten = false;
    uint16_t SerialAddress = 108;
    std::array<uint8_t, 65536> Flash{};
    std::array<uint8_t, 512> EEPROM{};
    SweepUpload Sweep;
    // Called by the sweep-start request (13) with its wValue and by the stop request (14)
    // with -1: the audio stage plays or stops the sweep's audio. Null: no audio.
    void (*SweepAudioHook)(const FirmwareState& fw, int startParameter) = nullptr;

    // Fills flash and EEPROM for the given serial number (4 characters), then powers up.
    void Initialise(const std::string& serial);
    // The run-time state as after power-up: RF power from EEPROM byte 0, pre-multiplier,
    // switches, levels, CW words, DDS read-backs, modulation and sweep upload cleared. The
    // stored values (flash, EEPROM, clock, settings word, temperature offset) stay.
    void PowerUp();
    uint32_t Checksum() const;
};

// ---- Flash images and the memory file ----

// Reads an Intel-HEX text (CR LF or LF lines) into flash: data records (00) up to the end
// record (01); bytes no record names keep their value. False, with the reason in error, for a
// line that is not a record, a record type other than 00 and 01, a wrong checksum, data beyond
// the 16-bit address space or a missing end record; flash may then be partly written.
bool ReadIntelHex(std::string_view text, std::array<uint8_t, 65536>& flash, std::string& error);

// The bytes from .. to (inclusive) of flash as Intel-HEX text: data records of 16 bytes, CR LF
// line ends, the end record last.
std::string IntelHexText(const std::array<uint8_t, 65536>& flash, int from, int to);

// What lives on across power cycles: flash, EEPROM and whether the flash was written, as the
// bytes of the memory file ("ZELKSIM-MEMORY 1", LF, 65536 flash bytes, 512 EEPROM bytes, one
// byte 0 or 1).
std::string MemoryFileBytes(const FirmwareState& fw);
// Takes flash, EEPROM and the written mark from a memory file's bytes; False (nothing taken)
// when the bytes are not such a file.
bool RestoreMemory(FirmwareState& fw, std::string_view bytes);

// Answers one vendor request. For IN requests the answer goes to data (at most size bytes);
// for OUT requests data holds the payload. Returns the transfer's result: bytes returned or
// accepted, negative errno for a refused request.
int HandleVendorRequest(FirmwareState& fw, bool in, int request, int value, int index,
                        uint8_t* data, int size);

} // namespace sim
