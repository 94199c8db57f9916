#pragma once
// The simulator's own entry points, beside the libusb 0.1 interface. Tests that load the
// simulator in-process look them up by name (dlsym) to reset it and read its transfer log;
// tests that run the program as a child process read the log file named by ZELK_SIM_LOG.

#include <cstdint>

extern "C" {

// One control transfer as the simulated device saw it.
struct ZelkSimTransfer {
    int devnum;      // device number of the device addressed
    int requesttype; // bmRequestType
    int request;     // bRequest
    int value;       // wValue as passed by the caller
    int index;       // wIndex as passed by the caller
    int size;        // wLength
    int result;      // what usb_control_msg returned
    int datalen;     // bytes of data kept below (OUT payload or IN answer)
    uint8_t data[256];
};

// The sweep header last uploaded, as the firmware decodes it.
struct ZelkSimSweepHeader {
    int devnum; // the device that received it
    int periodsPerPoint;
    int segmentGap;
    int segmentCount;
    int timingCode;
    int leadIn;
    int logSweep;
    int starts;         // sweep-start requests since the header
    int startParameter; // wValue of the last sweep start, -1 before any
};

// One segment record of that sweep.
struct ZelkSimSegment {
    int index;
    int logarithmic;
    int count;
    int rfMult;
    int loMult;
    int preMultIndex;
    long long startWord; // linear records
    long long stepWord;
    double start; // logarithmic records
    double ratio;
};

// Forgets the bus model, every device's state and the transfer log; the next libusb call
// builds the model again from the environment.
void zelk_sim_reset(void);

int zelk_sim_transfer_count(void);

// Copies transfer i (0 = oldest); 0 on success, -1 when there is no such transfer.
int zelk_sim_get_transfer(int i, ZelkSimTransfer* out);

void zelk_sim_clear_log(void);

// Number of handles currently open (usb_open without usb_close).
int zelk_sim_open_handles(void);

// 0 and the header when a sweep was uploaded (to any device), -1 otherwise.
int zelk_sim_sweep_header(ZelkSimSweepHeader* out);
// Number of segment records received since the header.
int zelk_sim_sweep_segment_count(void);
// 0 and segment i when it exists and decodes, -1 otherwise.
int zelk_sim_sweep_segment(int i, ZelkSimSegment* out);

// One point the uploaded sweep steps through.
struct ZelkSimPoint {
    double normalised; // RF synthesizer frequency / effective clock
    double timeMs;     // when the instrument leaves the point, ms from the sweep start
};

// Number of points of the uploaded sweep (0 when nothing decodes).
int zelk_sim_sweep_point_count(void);
// 0 and point i of the uploaded sweep, -1 when there is no such point.
int zelk_sim_sweep_point(int i, ZelkSimPoint* out);
// Copies up to max points from point 0; returns the number of points of the sweep.
int zelk_sim_sweep_points(ZelkSimPoint* out, int max);

// The first device's flash from `from` to `to` (inclusive; -1: from 0, to the last address of
// the program area) as an Intel-HEX file at path (CR LF lines, 16-byte data records, the end
// record last). 0 on success, -1 when there is no device or the file cannot be written.
int zelk_sim_write_flash_hex(const char* path, int from, int to);
// Copies count bytes of the first device's flash from address from; count, or -1.
int zelk_sim_read_flash(uint8_t* out, int from, int count);
// Copies up to count bytes of the first device's EEPROM (512 bytes); the number copied, or -1.
int zelk_sim_read_eeprom(uint8_t* out, int count);

// The signal generator's state of the first device.
struct ZelkSimGenerator {
    int modulationMode; // mode of the running modulation (request 144), -1 when stopped
    int modValue[13];   // last wValue of request 146 + i, -1 when none came
    int modIndex[13];   // its wIndex
    int switchbox2;     // request 102
    int txLevel;        // request 88: wValue
    int loLevel;        // wIndex
    unsigned txWord;    // the CW words of request 76 in use since the last request 4
    unsigned loWord;
    int txMult; // the multipliers of that request 4
    int loMult;
    int preMultIndex; // request 113
    int preMultOn;    // request 115
    double txFreq;    // the fixed outputs: word x multiplier x clock (x pre-multiplier) / 2^32
    double loFreq;
};
// 0 and the state, with the frequencies for the reference clock given; -1 without a device.
int zelk_sim_generator(ZelkSimGenerator* out, double clock);

typedef void (*zelk_sim_reset_fn)(void);
typedef int (*zelk_sim_transfer_count_fn)(void);
typedef int (*zelk_sim_get_transfer_fn)(int, ZelkSimTransfer*);
typedef void (*zelk_sim_clear_log_fn)(void);
typedef int (*zelk_sim_open_handles_fn)(void);
typedef int (*zelk_sim_sweep_header_fn)(ZelkSimSweepHeader*);
typedef int (*zelk_sim_sweep_segment_count_fn)(void);
typedef int (*zelk_sim_sweep_segment_fn)(int, ZelkSimSegment*);
typedef int (*zelk_sim_sweep_point_count_fn)(void);
typedef int (*zelk_sim_sweep_point_fn)(int, ZelkSimPoint*);
typedef int (*zelk_sim_sweep_points_fn)(ZelkSimPoint*, int);
typedef int (*zelk_sim_write_flash_hex_fn)(const char*, int, int);
typedef int (*zelk_sim_read_flash_fn)(uint8_t*, int, int);
typedef int (*zelk_sim_read_eeprom_fn)(uint8_t*, int);
typedef int (*zelk_sim_generator_fn)(ZelkSimGenerator*, double);
}
