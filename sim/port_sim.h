#pragma once
// The simulated parallel port: a library (build/sim/zelk_port_sim.so) that the program's
// port layer loads when ZELK_SIM_PORT names it, and that routes every port operation to the
// model of sim/port_sim_model.h. Tests reach the control entries below with dlsym on the
// same library. See sim/README.md.

#include <cstdint>

extern "C" {

// -- the port entries the program's port layer calls (0 or an error number)
int zelk_port_open(unsigned base);
void zelk_port_close(void);
int zelk_port_write(int reg, uint8_t value);
int zelk_port_read(int reg, uint8_t* value);

// -- control entries

// One update edge as the model saw it.
struct ZelkPortStrobe {
    long long ticks; // CLOCK_MONOTONIC in ns at the edge
    unsigned word1, word2;
    int control1, control2; // AD9850/AD9851 control bytes
    int mult1, mult2;       // active reference multipliers
    double freq1, freq2;    // output frequencies from the configured clocks
    int bits1, bits2;       // word-clock edges since the previous update
    int data;               // the data register at the edge
};

// One chip's active state.
struct ZelkPortChip {
    int type; // 0 AD9850, 1 AD9851, 2 AD9951
    double clock;
    unsigned word;
    int control;
    int mult;
    int crystalOut; // AD9951: CFR2 bit 9
    unsigned cfr1, cfr2;
    double freq;
};

// Builds the model again from the environment (chip types, clocks, faults) and forgets
// everything it saw.
void zelk_port_sim_reset(void);
// The status register's value from now on.
void zelk_port_sim_set_status(int status);
// Refusal from now on: 0 none, 1 every write fails with err, 2 the open fails too.
void zelk_port_sim_refuse(int what, int err);
// Data register writes, control register writes and update edges since the reset or
// zelk_port_sim_clear_log.
long long zelk_port_sim_data_writes(void);
long long zelk_port_sim_control_writes(void);
long long zelk_port_sim_strobe_count(void);
void zelk_port_sim_clear_log(void);
// The registers as last written (0 data, 2 control) or set (1 status).
int zelk_port_sim_register(int reg);
// Update edge i of those kept (0 = oldest; negative counts from the newest, -1 = last);
// 0 on success, -1 when there is none.
int zelk_port_sim_strobe(int i, ZelkPortStrobe* out);
// Chip i (0 DDS 1, 1 DDS 2).
int zelk_port_sim_chip(int i, ZelkPortChip* out);
// Copies up to max of the data register values written since the reset or the clear (the
// model keeps the first 8192); returns how many it keeps.
int zelk_port_sim_data_log(uint8_t* out, int max);
// Whether the port is open (zelk_port_open without zelk_port_close).
int zelk_port_sim_is_open(void);

// One conversion of the simulated Brix hardware (ZELK_SIM_PORT_DEVICE=brix).
struct ZelkBrixConversion {
    int detector; // 1 or 2
    long long ns; // CLOCK_MONOTONIC at its start
    unsigned word;
    double frequency;
    int phase1, phase2; // control bytes
    int rate;           // ADC_Rate of its configuration, 0 unknown
    double value;
    unsigned code;
    int hangs; // never ends
};
// Conversion i of those made since the reset (0 = oldest); 0 on success, -1 when there is none.
int zelk_port_sim_brix_conversion(int i, ZelkBrixConversion* out);
int zelk_port_sim_brix_conversion_count(void);

typedef void (*zelk_port_sim_reset_fn)(void);
typedef void (*zelk_port_sim_set_status_fn)(int);
typedef void (*zelk_port_sim_refuse_fn)(int, int);
typedef long long (*zelk_port_sim_count_fn)(void);
typedef void (*zelk_port_sim_clear_log_fn)(void);
typedef int (*zelk_port_sim_register_fn)(int);
typedef int (*zelk_port_sim_strobe_fn)(int, ZelkPortStrobe*);
typedef int (*zelk_port_sim_chip_fn)(int, ZelkPortChip*);
typedef int (*zelk_port_sim_is_open_fn)(void);
typedef int (*zelk_port_sim_data_log_fn)(uint8_t*, int);
typedef int (*zelk_port_sim_brix_conversion_fn)(int, ZelkBrixConversion*);
}
