/* A stand-in for the calibration box's driver library, built as "Tobrin.so" (build/fakes/full
 * and, without "_WriteEEPROM_Double", build/fakes/partial with FAKE_TOBRIN_PARTIAL). A test
 * copies it into its program folder. It is scripted through the environment, read at every
 * call:
 *
 *   ZELK_TOBRIN_MOUNTED  "0": no box is connected ("_Mounted" returns 0); else one is
 *   ZELK_TOBRIN_TEMP0    "_GetTemp"(0), the box's temperature (default 25)
 *   ZELK_TOBRIN_TEMP1    "_GetTemp"(1), the reference temperature (default 24)
 *   ZELK_TOBRIN_LOG      a file that receives one line per call: "_Init", "_Close",
 *                        "_Mounted", "_SetSOLT 2", "_GetTemp 0"
 *   ZELK_TOBRIN_SIM      "1": "_SetSOLT" rewrites the simulator's device file (the Touchstone
 *                        table ZELK_SIM_DUT names) with the standard the box switches to:
 *                        0 short, 1 open, 2 load on both ports, 3 the thru. A ".s1p" file gets
 *                        the reflection (the thru: a matched port). The file is written
 *                        under another name and renamed over the old one.
 *   ZELK_TOBRIN_STANDARDS a folder (ending in '/'): with ZELK_TOBRIN_SIM, the device file
 *                        becomes a copy of "standard<k>.s2p" of that folder instead (the
 *                        box's own, non-ideal standards), written the same way.
 *
 * The EEPROM, firmware and raw entries exist only to be bound; they do nothing. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FAKE_API __attribute__((visibility("default")))

static void log_call(const char* entry, int argument, int has_argument) {
    const char* path = getenv("ZELK_TOBRIN_LOG");
    if (!path || !path[0]) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    if (has_argument)
        fprintf(f, "%s %d\n", entry, argument);
    else
        fprintf(f, "%s\n", entry);
    fclose(f);
}

static int ends_with(const char* text, const char* tail) {
    const size_t n = strlen(text), m = strlen(tail);
    return n >= m && strcmp(text + n - m, tail) == 0;
}

/* Copies the box's own standard file over the device file; 0 when there is none. */
static int copy_standard(const char* path, int standard) {
    const char* folder = getenv("ZELK_TOBRIN_STANDARDS");
    if (!folder || !folder[0]) return 0;
    char source[4096], temp[4096];
    if (snprintf(source, sizeof source, "%sstandard%d.s2p", folder, standard) >=
            (int)sizeof source ||
        snprintf(temp, sizeof temp, "%s.box", path) >= (int)sizeof temp)
        return 1;
    FILE* in = fopen(source, "rb");
    if (!in) return 1;
    FILE* out = fopen(temp, "wb");
    if (!out) {
        fclose(in);
        return 1;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        fwrite(buffer, 1, n, out);
    fclose(in);
    if (fclose(out) != 0 || rename(temp, path) != 0) remove(temp);
    return 1;
}

/* The standard as the simulator's device: S11, S21, S12, S22 (real parts; all imaginary 0). */
static void write_standard(int standard) {
    const char* path = getenv("ZELK_SIM_DUT");
    if (!path || !path[0] || standard < 0 || standard > 3) return;
    if (copy_standard(path, standard)) return;
    static const double gamma[3] = {-1, 1, 0};
    const int thru = standard == 3;
    const double refl = thru ? 0 : gamma[standard];
    const double trans = thru ? 1 : 0;
    char temp[4096];
    if (snprintf(temp, sizeof temp, "%s.box", path) >= (int)sizeof temp) return;
    FILE* f = fopen(temp, "wb");
    if (!f) return;
    fputs("# MHz S RI R 50\r\n", f);
    const double rows[2] = {0.001, 100000};
    for (int r = 0; r < 2; ++r) {
        if (ends_with(path, ".s2p") || ends_with(path, ".S2P"))
            fprintf(f, "%g %g 0 %g 0 %g 0 %g 0\r\n", rows[r], refl, trans, trans, refl);
        else
            fprintf(f, "%g %g 0\r\n", rows[r], refl);
    }
    if (fclose(f) != 0 || rename(temp, path) != 0) remove(temp);
}

static double temperature(int sensor) {
    const char* text = getenv(sensor == 0 ? "ZELK_TOBRIN_TEMP0" : "ZELK_TOBRIN_TEMP1");
    if (!text || !text[0]) return sensor == 0 ? 25.0 : 24.0;
    return strtod(text, NULL);
}

FAKE_API void _Init(void) {
    log_call("_Init", 0, 0);
}
FAKE_API void _Close(void) {
    log_call("_Close", 0, 0);
}

FAKE_API unsigned char _Mounted(void) {
    log_call("_Mounted", 0, 0);
    const char* mounted = getenv("ZELK_TOBRIN_MOUNTED");
    return mounted && strcmp(mounted, "0") == 0 ? 0 : 1;
}

FAKE_API int _SetSOLT(int standard) {
    log_call("_SetSOLT", standard, 1);
    const char* sim = getenv("ZELK_TOBRIN_SIM");
    if (sim && strcmp(sim, "1") == 0) write_standard(standard);
    return 0;
}

FAKE_API double _GetTemp(int sensor) {
    log_call("_GetTemp", sensor, 1);
    return temperature(sensor);
}

FAKE_API int _SetSOLT_raw(int code) {
    return code;
}
FAKE_API int _GetFWVersion(void) {
    return 0x0100;
}
FAKE_API unsigned char _ReadEEPROM_Byte(int address) {
    return (unsigned char)address;
}
FAKE_API double _ReadEEPROM_Double(int address) {
    return address;
}
FAKE_API void _WriteEEPROM_Byte(int address, unsigned char value) {
    (void)address, (void)value;
}
#ifndef FAKE_TOBRIN_PARTIAL
FAKE_API void _WriteEEPROM_Double(int address, double value) {
    (void)address, (void)value;
}
#endif
