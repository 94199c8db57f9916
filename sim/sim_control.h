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

// Forgets the bus model, every device's state and the transfer log; the next libusb call
// builds the model again from the environment.
void zelk_sim_reset(void);

int zelk_sim_transfer_count(void);

// Copies transfer i (0 = oldest); 0 on success, -1 when there is no such transfer.
int zelk_sim_get_transfer(int i, ZelkSimTransfer* out);

void zelk_sim_clear_log(void);

// Number of handles currently open (usb_open without usb_close).
int zelk_sim_open_handles(void);

typedef void (*zelk_sim_reset_fn)(void);
typedef int (*zelk_sim_transfer_count_fn)(void);
typedef int (*zelk_sim_get_transfer_fn)(int, ZelkSimTransfer*);
typedef void (*zelk_sim_clear_log_fn)(void);
typedef int (*zelk_sim_open_handles_fn)(void);
}
