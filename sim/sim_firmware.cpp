/*
 * Plays the instrument's side of the USB control transfers: each request reads or changes one
 * FirmwareState, while the decoding functions turn a raw sweep upload into points and the memory
 * functions turn flash and EEPROM into text or bytes and back. Uploaded sweeps are stored
 * undecoded, so a malformed one is accepted at upload and fails when its points are asked for. The
 * DDS read-backs work out the point being swept from NowMs, which the caller must set before each
 * request. RestoreMemory leaves the run-time state alone, so a restored EEPROM byte 0 affects
 * Power at the next PowerUp.
 */
#include "sim/sim_firmware.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// Low byte first, whatever the host's byte order; bits above 15 are dropped. 0x1000 becomes 00 10.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copies an answer of n bytes into the caller's buffer; the result is what fits.
int Answer(uint8_t* data, int size, const uint8_t* answer, int n) {
    // The test below keeps a zero or negative length away from memcpy, where the cast to size_t
    // would turn a negative one into a huge count.
    const int m = std::min(n, size);
    if (m > 0) std::memcpy(data, answer, static_cast<size_t>(m));
    return m;
}

int AnswerByte(uint8_t* data, int size, uint8_t b) {
    return Answer(data, size, &b, 1);
}

// Released firmware checksums, so that a simulated release passes the program's check.
struct KnownChecksum {
    int major, minor;
    uint32_t sum;
};
// Checksum searches this by major and minor together; a version not listed, such as 5.21, gets the
// real sum over its program area.
constexpr KnownChecksum kReleased[] = {{5, 17, 0x0066D4B3},
                                       {5, 18, 0x006685DF},
                                       {5, 19, 0x00667DFC},
                                       {5, 20, 0x0065E6E5},
                                       {5, 22, 0x006566FC}};

// Walks from the most significant byte down, so 34 12 gives 0x1234. n may be at most 8, and the
// result is not sign-extended; a caller with a signed field does that itself.
uint64_t GetLE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

// The length is the one thing checked, and h stays untouched on failure. Byte 1 is skipped.
// SegmentCount is reported as sent: DecodeSweepPoints goes by the segments that arrived, not by
// this count.
bool DecodeHeader(const std::vector<uint8_t>& b, DecodedHeader& h) {
    if (b.size() != 7) return false;
    h.PeriodsPerPoint = b[0];
    h.SegmentGap = b[2];
    h.SegmentCount = b[3];
    h.TimingCode = b[4];
    h.LeadIn = b[5];
    h.LogSweep = b[6];
    return true;
}

// The 48-bit mantissa fits a double exactly and ldexp scales by a power of two, so decoding adds
// no rounding. Example: byte 5 = 1, the others 0 gives mantissa 2^40, and 2^40 x 256^(0 - 5) = 1.
double DecodeUSBFloat(const uint8_t* b) {
    const double mantissa = static_cast<double>(GetLE(b, 6));
    // The exponent is signed: 0xFF must read as -1, not 255, or small values would become
    // enormous.
    const int e = static_cast<int8_t>(b[6]);
    return std::ldexp(mantissa, 8 * (e - 5));
}

// Both kinds share 4 leading bytes; a logarithmic record adds two 7-byte floats (18), a linear one
// a 5-byte start and a 6-byte step (15). The length must match the kind the caller names, since
// the bytes don't tell. Fields of the other kind are left 0.
bool DecodeSegment(const std::vector<uint8_t>& b, int index, bool logarithmic, DecodedSegment& s) {
    if (b.size() != (logarithmic ? 18u : 15u)) return false;
    s = DecodedSegment{};
    s.Index = index;
    s.Logarithmic = logarithmic;
    s.Count = static_cast<int>(GetLE(b.data(), 2));
    s.RFMult = b[2] & 0x1F;
    s.LOMult = b[3] & 0x1F;
    // The top three bits of both multiplier bytes form an index of 0 to 63: 0x65 and 0x25 give 3 +
    // (1 << 3) = 11.
    s.PreMultIndex = (b[2] >> 5) | ((b[3] >> 5) << 3);
    if (logarithmic) {
        s.Start = DecodeUSBFloat(&b[4]);
        s.Ratio = DecodeUSBFloat(&b[11]);
    } else {
        s.StartWord = static_cast<int64_t>(GetLE(&b[4], 5));
        // 48 bits in two's complement.
        const uint64_t step = GetLE(&b[9], 6);
        // Moving bit 47 up to bit 63 and shifting back arithmetically copies the sign down, so FF
        // FF FF FF FF FF becomes -1. Without it a downward sweep would step up by nearly 2^48.
        s.StepWord = static_cast<int64_t>(step << 16) >> 16;
    }
    return true;
}

uint32_t TxWordOfPoint(int64_t word40, int loMult) {
    // Multiplying before the shift keeps the low 8 bits in play: word 0x80 x 2 gives 1, while
    // shifting first would give 0. The product has 128 bits because a word from a logarithmic
    // record is not limited to 40. Overflow of the result wraps: 2^39 x 3 gives 0x180000000, cut
    // to 0x80000000.
    const __int128 product = static_cast<__int128>(word40) * loMult;
    return static_cast<uint32_t>(static_cast<uint64_t>(product >> 8) & 0xFFFFFFFFu);
}

double PreMultFactorOf(const FirmwareState& fw, int index) {
    // Pre-multiplier factors by index, as the instrument's clock stage has them.
    static constexpr double kPreMult[11] = {2, 3, 3.125, 4, 5, 5.3125, 6, 6.25, 8, 1, 1};
    // This also holds for a segment's own index: even with the automatic pre-multiplier on, the
    // factor stays 1 until request 113 has come.
    if (!fw.HasPreMult || !fw.PreMultSet) return 1;
    return index >= 0 && index < 11 ? kPreMult[index] : 1;
}

int PreMultIndexInUse(const FirmwareState& fw, int segmentIndex) {
    return fw.PreMultOn ? segmentIndex : fw.PreMultIndex;
}

double TxFrequencyOfPoint(const FirmwareState& fw, const DecodedPoint& p, double clock) {
    // Example: word 2^31, RF multiplier 1 and a 12 MHz clock give 6 MHz; a pre-multiplier index of
    // 4 (factor 5) makes that 30 MHz.
    return static_cast<double>(static_cast<long double>(p.TxWord) * p.RFMult * clock *
                               PreMultFactorOf(fw, p.PreMultIndex) / 4294967296.0L);
}

bool DecodeSweepPoints(const FirmwareState& fw, std::vector<DecodedPoint>& points) {
    points.clear();
    DecodedHeader h;
    if (!DecodeHeader(fw.Sweep.Header, h)) return false;
    // The duration of one point: timing code 15 with 25 periods gives 375 / 187.5 = 2 ms. The
    // lead-in and the gaps are counted in the same unit.
    const long double ms = static_cast<long double>(h.TimingCode) * h.PeriodsPerPoint / 187.5L;
    long double t = h.LeadIn * ms;
    for (size_t k = 0; k < fw.Sweep.Segments.size(); ++k) {
        DecodedSegment s;
        // A failing segment ends the decoding but leaves the points of earlier segments in the
        // vector, so callers must test the result, not just whether points is empty. A kind other
        // than 1 is read as linear.
        if (!DecodeSegment(fw.Sweep.Segments[k], fw.Sweep.SegmentIndexes[k],
                           fw.Sweep.SegmentLog[k] == 1, s))
            return false;
        const int preMult = PreMultIndexInUse(fw, s.PreMultIndex);
        const long double scale =
            static_cast<long double>(s.LOMult) * s.RFMult * PreMultFactorOf(fw, preMult);
        for (int i = 0; i < s.Count; ++i) {
            long double x;
            int64_t word40;
            if (s.Logarithmic) {
                // Each point is computed from the start rather than from the point before, so
                // rounding errors do not build up along the sweep.
                const long double w32 = s.Start * std::pow(static_cast<long double>(s.Ratio), i);
                x = w32 / 4294967296.0L;
                // The start is scaled to 32 bits; times 256 brings it to the 40-bit scale of
                // linear words, so TxWordOfPoint serves both kinds.
                word40 = static_cast<int64_t>(std::floor(w32 * 256));
            } else {
                // The firmware steps a 48-bit accumulator; the point's word is its top 40 bits.
                const __int128 acc = static_cast<__int128>(s.StartWord) * 256 +
                                     static_cast<__int128>(s.StepWord) * i;
                // Keeping the low 8 bits lets small steps add up: start word 1 and step 128 give
                // 384 at point 1 (word 1) and 512 at point 2 (word 2).
                x = static_cast<long double>(acc) / 281474976710656.0L;
                word40 = static_cast<int64_t>(acc >> 8);
            }
            // Time advances before the point is stored, as TimeMs is when it is left. With 2 ms
            // points, lead-in 1 and gap 3, a two-point segment is left at 4 and 6 ms, the gap ends
            // at 12, and a one-point segment after it is left at 16.
            t += ms;
            if (s.Count == 1) t += ms;
            points.push_back({static_cast<double>(x * scale), static_cast<double>(t),
                              TxWordOfPoint(word40, s.LOMult), s.RFMult, preMult});
        }
        t += h.SegmentGap * ms;
    }
    return true;
}

// Nothing is cached: each call in sweep mode decodes the upload as it stands now. A new header
// uploaded after the start therefore empties the sweep, and LastInUse is reported until segments
// arrive.
DDSInUse CurrentDDSInUse(const FirmwareState& fw) {
    switch (fw.Source) {
    case FirmwareState::DDSSource::PowerUp:
        return {0, 1, fw.PreMultIndex};
    case FirmwareState::DDSSource::Fixed:
        return {fw.Fixed.TuningWord, fw.Fixed.ClockMult, fw.PreMultIndex};
    case FirmwareState::DDSSource::Sweep:
        break;
    }
    std::vector<DecodedPoint> points;
    if (!DecodeSweepPoints(fw, points) || points.empty()) return fw.LastInUse;
    // A stopped sweep is frozen at its stop time; a running one (-1) follows NowMs.
    const double end = fw.SweepStopMs >= 0 ? fw.SweepStopMs : fw.NowMs;
    const double elapsed = end - fw.SweepStartMs;
    size_t k = 0;
    // The bound k + 1 holds the last point after the end. For points left at 4, 6 and 16 ms,
    // elapsed 3 picks the first, exactly 4 already the second, and 20 the last.
    while (k + 1 < points.size() && points[k].TimeMs <= elapsed)
        ++k;
    const DecodedPoint& p = points[k];
    return {p.TxWord, static_cast<uint8_t>(p.RFMult), static_cast<uint8_t>(p.PreMultIndex)};
}

void FirmwareState::PowerUp() {
    PreMultIndex = 0;
    PreMultSet = false;
    PreMultOn = 0;
    // Reads the EEPROM, so that must be filled before PowerUp is called; Initialise keeps to this
    // order.
    Power = EEPROM[0] == 255 ? 1 : 0;
    S11S21 = Switchbox = Switchbox2 = RFOff = 0;
    TxLevel = LoLevel = 0;
    LoWord = TxWord = 0;
    Source = DDSSource::PowerUp;
    Fixed = DDSInUse{};
    LastInUse = DDSInUse{};
    SweepStartMs = 0;
    SweepStopMs = -1;
    IdleSwitch = -1;
    FixedLOMult = 1;
    ModulationMode = -1;
    ModValue.fill(-1);
    ModIndex.fill(-1);
    ModStopCount = 0;
    // Dropping the upload also resets its start and stop counts and sets StartParameter back to
    // -1.
    Sweep = SweepUpload{};
}

void FirmwareState::Initialise(const std::string& serial) {
    // The program area gets a repeatable pattern (3, 10, 17, ...) so that reads and sums are
    // predictable. The marker and the serial number overwrite parts of it and must come after.
    for (size_t a = 0; a < Flash.size(); ++a)
        Flash[a] = a <= FlashLast ? static_cast<uint8_t>((a * 7 + 3) & 0xFF) : 0xFF;
    // The marker word just below the first writable address: 0 marks a blocked firmware.
    const uint16_t marker = Blocked ? 0 : 0xA55A;
    Put16(&Flash[FlashFirst - 2u], marker);
    // The four characters take every second address (108, 110, 112, 114 by default), and the bytes
    // between keep the pattern. A short serial is padded with '0'; further characters are ignored.
    for (size_t i = 0; i < 4; ++i)
        Flash[SerialAddress + 2 * i] = i < serial.size() ? static_cast<uint8_t>(serial[i]) : '0';
    EEPROM.fill(0xFF);
    EEPROM[0] = PowerUpByte;
    PowerUp();
}

uint32_t FirmwareState::Checksum() const {
    // Once a block has been written, neither the override nor the release table applies, and the
    // sum follows the flash contents.
    if (!FlashWritten) {
        if (ChecksumOverride >= 0) return static_cast<uint32_t>(ChecksumOverride);
        for (const KnownChecksum& k : kReleased)
            if (k.major == Major && k.minor == Minor) return k.sum;
    }
    uint32_t sum = 0;
    // The counter is wider than FlashLast on purpose: a 16-bit one would wrap and never end for a
    // last address of 0xFFFF.
    for (size_t a = FlashFirst; a <= FlashLast; ++a)
        sum += Flash[a];
    return sum;
}

namespace {

// ok is only ever cleared, so one flag can gather the outcome of several calls. Positions past the
// end read as 'x', which is no digit, so a short line fails without an out-of-range read. A bad
// digit counts as 0.
int HexValue(std::string_view text, size_t pos, size_t count, bool& ok) {
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = pos + i < text.size() ? text[pos + i] : 'x';
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (d < 0) ok = false;
        v = v * 16 + std::max(d, 0);
    }
    return v;
}

constexpr std::string_view kMemoryMagic = "ZELKSIM-MEMORY 1\n";

} // namespace

bool ReadIntelHex(std::string_view text, std::array<uint8_t, 65536>& flash, std::string& error) {
    size_t lineNo = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        // An empty line is refused too, even between valid records.
        if (line.empty() || line[0] != ':') {
            error = where + "not a record";
            return false;
        }
        bool ok = true;
        const int count = HexValue(line, 1, 2, ok);
        const int address = HexValue(line, 3, 4, ok);
        const int type = HexValue(line, 7, 2, ok);
        // The address enters the sum as two separate bytes. With the checksum byte the total must
        // be a multiple of 256: the end record :00000001FF gives 1 + 255 = 256.
        int sum = count + (address >> 8) + (address & 0xFF) + type;
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count; ++i) {
            bytes.push_back(static_cast<uint8_t>(HexValue(line, 9 + 2 * size_t(i), 2, ok)));
            sum += bytes.back();
        }
        sum += HexValue(line, 9 + 2 * size_t(count), 2, ok);
        // The 11 characters are the colon, count (2), address (4), type (2) and checksum (2). An
        // exact match also refuses trailing blanks.
        if (!ok || line.size() != 11 + 2 * size_t(count)) {
            error = where + "not a record";
            return false;
        }
        if (sum % 256 != 0) {
            error = where + "checksum error";
            return false;
        }
        // Text after the end record is not looked at.
        if (type == 1) return true;
        if (type != 0) {
            error = where + "record type " + std::to_string(type) + " not supported";
            return false;
        }
        // A record may end exactly at the top: 0xFFF0 with 16 bytes gives 65536 and passes.
        if (address + count > 65536) {
            error = where + "data beyond the flash";
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), flash.begin() + address);
    }
    error = "no end record";
    return false;
}

std::string IntelHexText(const std::array<uint8_t, 65536>& flash, int from, int to) {
    // Clamping gives -1 no special meaning here: it becomes 0, so a caller wanting a default range
    // must work it out first. With from above to, the text is the end record alone.
    from = std::clamp(from, 0, 65535);
    to = std::clamp(to, 0, 65535);
    std::string text;
    char field[16];
    for (int a = from; a <= to; a += 16) {
        // Records start at from, not at multiples of 16, and the last may be short: 0x1000 to
        // 0x1013 gives 16 bytes, then 4.
        const int n = std::min(16, to - a + 1);
        int sum = n + (a >> 8) + (a & 0xFF);
        std::snprintf(field, sizeof field, ":%02X%04X00", n, a);
        text += field;
        for (int i = 0; i < n; ++i) {
            std::snprintf(field, sizeof field, "%02X", flash[static_cast<size_t>(a + i)]);
            text += field;
            sum += flash[static_cast<size_t>(a + i)];
        }
        // The outer remainder matters when the sum is already a multiple of 256: it yields 00
        // instead of the three-digit 100.
        std::snprintf(field, sizeof field, "%02X\r\n", (256 - sum % 256) % 256);
        text += field;
    }
    return text + ":00000001FF\r\n";
}

std::string MemoryFileBytes(const FirmwareState& fw) {
    std::string bytes(kMemoryMagic);
    bytes.append(reinterpret_cast<const char*>(fw.Flash.data()), fw.Flash.size());
    bytes.append(reinterpret_cast<const char*>(fw.EEPROM.data()), fw.EEPROM.size());
    bytes.push_back(fw.FlashWritten ? 1 : 0);
    return bytes;
}

bool RestoreMemory(FirmwareState& fw, std::string_view bytes) {
    const size_t size = kMemoryMagic.size() + fw.Flash.size() + fw.EEPROM.size() + 1;
    // Length and magic are both checked before the first copy, which is what leaves fw unchanged
    // on failure. The expected size is 17 + 65536 + 512 + 1 = 66066 bytes.
    if (bytes.size() != size || bytes.substr(0, kMemoryMagic.size()) != kMemoryMagic) return false;
    const char* p = bytes.data() + kMemoryMagic.size();
    std::memcpy(fw.Flash.data(), p, fw.Flash.size());
    std::memcpy(fw.EEPROM.data(), p + fw.Flash.size(), fw.EEPROM.size());
    fw.FlashWritten = bytes.back() != 0;
    return true;
}

// The direction is decided first, so one number can mean two things: 238 writes flash as OUT and
// reads it as IN. Many settings arrive as IN requests that carry their values in value and index
// and return 0 bytes.
int HandleVendorRequest(FirmwareState& fw, bool in, int request, int value, int index,
                        uint8_t* data, int size) {
    uint8_t a[64] = {};
    const uint16_t v = static_cast<uint16_t>(value);
    const uint16_t ix = static_cast<uint16_t>(index);
    if (!in) {
        // Host to device: the payload is in data.
        std::vector<uint8_t> payload(data, data + std::max(size, 0));
        switch (request) {
        // Must come before the segments and words of its sweep, since it discards those received
        // so far. Source is left alone, and the length is checked only on decoding.
        case 64:
            fw.Sweep = SweepUpload{};
            fw.Sweep.Header = payload;
            return size;
        case 65:
        case 66:
        case 67:
        case 68:
        case 71:
        case 75:
            fw.Sweep.Words.push_back(payload);
            fw.Sweep.WordRequests.push_back(request);
            return size;
        case 69:
            if (size != 8) return -32;
            std::memcpy(&fw.Clock, data, 8);
            return size;
        // The three lists grow together and share one position, which DecodeSweepPoints relies on.
        // Order of arrival decides the stepping order, not wValue.
        case 73:
            fw.Sweep.Segments.push_back(payload);
            fw.Sweep.SegmentIndexes.push_back(v);
            fw.Sweep.SegmentLog.push_back(ix);
            return size;
        case 76:
            if (size != 8) return -32;
            // The LO word comes first in the payload. Both words only wait here until request 4
            // puts them to use.
            fw.LoWord = Get32(data);
            fw.TxWord = Get32(data + 4);
            return size;
        case 78:
            fw.SettingsWord = uint32_t(v) | uint32_t(ix) << 16;
            return 0;
        case 100:
            fw.RFOff = static_cast<uint8_t>(v);
            return 0;
        case 238:
            // The boot loader writes the program area only; the boot area below First
            // protects itself. A block at First begins a new programming: the program area is
            // erased first. Bytes beyond Last have no flash to go to.
            if (v != 255 || ix < fw.FlashFirst) return -32;
            // Because this block erases the area, it has to be sent first; sent later, it would
            // wipe the blocks already written.
            if (ix == fw.FlashFirst)
                std::fill(fw.Flash.begin() + fw.FlashFirst, fw.Flash.begin() + fw.FlashLast + 1,
                          uint8_t{0xFF});
            // Bytes past FlashLast are dropped, yet the full size is reported as accepted.
            for (int i = 0; i < size && ix + i <= fw.FlashLast; ++i)
                fw.Flash[ix + i] = data[i];
            fw.FlashWritten = true;
            return size;
        default:
            return size;
        }
    }
    switch (request) {
    case 0: {
        // With the default values the answer is 00 10 FF 7F 40: first address 0x1000, last 0x7FFF,
        // block size 64.
        Put16(a, fw.FlashFirst);
        Put16(a + 2, fw.FlashLast);
        a[4] = fw.BlockSize;
        return Answer(data, size, a, fw.FlashInfoFourBytes ? 4 : 5);
    }
    case 2:
        fw.IdleSwitch = v;
        return 0;
    case 4:
        // The words of request 76 go to the two DDS, the multipliers of wValue with them.
        fw.LastInUse = CurrentDDSInUse(fw);
        fw.Fixed.TuningWord = fw.TxWord;
        fw.Fixed.ClockMult = static_cast<uint8_t>(v & 0xFF);
        // wValue 0x0503 means TX multiplier 3 and LO multiplier 5.
        fw.FixedLOMult = static_cast<uint8_t>((v >> 8) & 0xFF);
        fw.Source = FirmwareState::DDSSource::Fixed;
        return 0;
    case 13:
        // Taken before Source and the start time change, so that it holds the values in use up to
        // now, which are reported if the new sweep does not decode.
        fw.LastInUse = CurrentDDSInUse(fw);
        fw.Sweep.StartParameter = v;
        ++fw.Sweep.Starts;
        fw.Source = FirmwareState::DDSSource::Sweep;
        fw.SweepStartMs = fw.NowMs;
        fw.SweepStopMs = -1;
        if (fw.SweepAudioHook) fw.SweepAudioHook(fw, v);
        return 0;
    case 14:
        ++fw.Sweep.Stops;
        // Only the first stop after a start sets the time; a repeated one must not move the frozen
        // point. The hook is called either way.
        if (fw.Source == FirmwareState::DDSSource::Sweep && fw.SweepStopMs < 0)
            fw.SweepStopMs = fw.NowMs;
        if (fw.SweepAudioHook) fw.SweepAudioHook(fw, -1);
        return 0;
    case 20:
        // Addresses from 512 up are ignored without an error; reading them gives 0xFF, like an
        // erased cell.
        if (v < fw.EEPROM.size()) fw.EEPROM[v] = static_cast<uint8_t>(ix);
        return 0;
    case 21:
        return AnswerByte(data, size, v < fw.EEPROM.size() ? fw.EEPROM[v] : 0xFF);
    case 53:
        Put32(a, CurrentDDSInUse(fw).TuningWord);
        return Answer(data, size, a, 4);
    case 58:
        return AnswerByte(data, size, CurrentDDSInUse(fw).ClockMult);
    case 63:
        return AnswerByte(data, size, fw.MaxSegments);
    case 70:
        std::memcpy(a, &fw.Clock, 8);
        return Answer(data, size, a, 8);
    case 79:
        Put32(a, fw.SettingsWord);
        return Answer(data, size, a, 4);
    case 88:
        fw.TxLevel = v;
        fw.LoLevel = ix;
        return 0;
    case 96:
        fw.Power = static_cast<uint8_t>(v);
        return 0;
    case 97:
        fw.S11S21 = static_cast<uint8_t>(v);
        return 0;
    case 98:
        fw.Switchbox = static_cast<uint8_t>(v);
        return 0;
    case 102:
        fw.Switchbox2 = static_cast<uint8_t>(v);
        return 0;
    case 112:
        // The hard reset: a sweep still playing ends, the run-time state is that of power-up.
        if (fw.SweepAudioHook) fw.SweepAudioHook(fw, -1);
        fw.PowerUp();
        return 0;
    case 113:
        fw.PreMultIndex = static_cast<uint8_t>(v);
        fw.PreMultSet = true;
        return 0;
    case 114:
        return AnswerByte(data, size, CurrentDDSInUse(fw).PreMultIndex);
    case 115:
        fw.PreMultOn = static_cast<uint8_t>(v);
        return 0;
    case 133:
        Put16(a, fw.RawTemperature);
        return Answer(data, size, a, 2);
    case 134:
        Put16(a, fw.TemperatureOffset);
        // The flag is inverted: 0 when an offset has been stored, 1 when none has.
        a[2] = fw.TemperatureOffsetSet ? 0 : 1;
        a[3] = 0;
        return Answer(data, size, a, 4);
    case 135:
        fw.TemperatureOffset = v;
        fw.TemperatureOffsetSet = true;
        return 0;
    case 136:
        fw.TemperatureOffset = 0;
        fw.TemperatureOffsetSet = false;
        return 0;
    case 144:
        fw.ModulationMode = v;
        fw.ModStopCount = 0;
        return 0;
    case 145: {
        // Tested before counting, so ModStopPolls is the number of answers of 1 that come first: 0
        // reports 115 at once, 2 on the third request. A negative value never stops. Request 144
        // restarts the count.
        const bool stopped = fw.ModStopPolls >= 0 && fw.ModStopCount >= fw.ModStopPolls;
        ++fw.ModStopCount;
        if (stopped) fw.ModulationMode = -1;
        return AnswerByte(data, size, stopped ? 115 : 1);
    }
    case 146:
    case 147:
    case 148:
    case 149:
    case 152:
    case 154:
    case 156:
    case 157:
    case 158:
        // The slot is the request number less 146, so 152 goes to 6 and 158 to 12. The slots of
        // 150, 151, 153 and 155 are not filled here and stay -1.
        fw.ModValue[static_cast<size_t>(request - FirmwareState::kFirstModRequest)] = v;
        fw.ModIndex[static_cast<size_t>(request - FirmwareState::kFirstModRequest)] = ix;
        return AnswerByte(data, size, 0);
    case 151:
        Put32(a, fw.Checksum());
        return Answer(data, size, a, 4);
    case 238: {
        // wValue 0: a 64-byte flash read; wValue 238: the block just written (up to 128
        // bytes), read back.
        uint8_t block[128];
        // The clamp keeps n within block. Answer then cuts a 64-byte read to the caller's size.
        const int n = v == 238 ? std::clamp(size, 0, 128) : 64;
        for (int i = 0; i < n; ++i)
            block[i] = ix + i < 65536 ? fw.Flash[ix + i] : 0xFF;
        return Answer(data, size, block, n);
    }
    case 240:
        Put16(a, v);
        Put16(a + 2, ix);
        return Answer(data, size, a, 4);
    case 241:
        // Six characters go out without a terminating zero.
        std::memcpy(a, v ? "ZSIMLG" : "ZSIMLN", 6);
        return Answer(data, size, a, 6);
    case 242:
        return AnswerByte(data, size, fw.Features);
    case 243:
        return AnswerByte(data, size, fw.MinTimerMult);
    case 247:
        // The address reported lies 2 below the first serial character: 106 by default, sent as 6A
        // 00 00.
        Put16(a, static_cast<uint16_t>(fw.SerialAddress - 2));
        a[2] = 0;
        return Answer(data, size, a, 3);
    case 248:
        // Uses the same every-second-byte layout as Initialise, low bytes first: wValue 0x3231 and
        // wIndex 0x3433 store "1234". FlashWritten is not set, so a release keeps its known
        // checksum.
        fw.Flash[fw.SerialAddress] = static_cast<uint8_t>(v & 0xFF);
        fw.Flash[fw.SerialAddress + 2u] = static_cast<uint8_t>(v >> 8);
        fw.Flash[fw.SerialAddress + 4u] = static_cast<uint8_t>(ix & 0xFF);
        fw.Flash[fw.SerialAddress + 6u] = static_cast<uint8_t>(ix >> 8);
        return 0;
    case 255:
        // The minor number comes first: version 5.22 is sent as 16 05.
        a[0] = static_cast<uint8_t>(fw.Minor);
        a[1] = static_cast<uint8_t>(fw.Major);
        return Answer(data, size, a, 2);
    default:
        return 0; // an unknown request is answered with no data
    }
}

} // namespace sim
