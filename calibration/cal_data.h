#pragma once
// The calibration state that the whole program shares: the stored measurements of the
// calibration standards per signal path, which of them are measured and which are in effect,
// and the one-port error terms solved from them.
//
// Every array is indexed by the calibration index k:
//   0 current forward path (port 1 drives: transmission in RawData[0], reflection in RawData[1])
//   1 master calibration of the forward path, mapped onto the current grid
//   2 current reverse path (port 2 drives: transmission in RawData[2], reflection in RawData[3])
//   3 master calibration of the reverse path
// For a current index k, k + 1 is the matching master slot. Per-point arrays have NPoints
// entries and are indexed like Freq.

#include <array>

#include "core/complex.h"

namespace calibration {

// Bits of CalMeasured, CalActive, MasterCalMeasured and MasterCalActive.
inline constexpr int kCalShortBit = 1;
inline constexpr int kCalOpenBit = 2;
inline constexpr int kCalLoadBit = 4;
inline constexpr int kCalIsolationBit = 8;
inline constexpr int kCalThruBit = 16;
inline constexpr int kCalThruMatchBit = 32;
inline constexpr int kCalLLCBit0 = 0x10000; // low-loss capacitor standard j: kCalLLCBit0 << j
// Composite tests.
inline constexpr int kCalReflectionSet = 7; // short, open, load
inline constexpr int kCalReflAndMatch = 39; // reflection set plus thru match
inline constexpr int kCalThruAndMatch = 48; // thru plus thru match
inline constexpr int kCalOnePathSet = 55;   // reflection set, thru, thru match

inline constexpr int kMaxLLCStandards = 8;

// CalMeasureKind: the standard that the next sweep measures.
inline constexpr int kMeasureIsolation = 1;
inline constexpr int kMeasureThru = 2;
inline constexpr int kMeasureShort = 16;
inline constexpr int kMeasureOpen = 20;
inline constexpr int kMeasureLoad = 24;
inline constexpr int kMeasureThruMatch = 32;
inline constexpr int kMeasureLLC = 33;

// Transmission scheme by ((current isolation/thru bits) << 2 | master bits).
inline constexpr std::array<int, 16> CalSchemeTable = {0, 1, 2, 3, 4, 4, 5, 5,
                                                       6, 7, 6, 7, 8, 8, 8, 8};

// Items of the correction options CalOptDisplay (0..4) and CalOptSPar (0..3).
inline constexpr std::array<const char*, 5> kCalOptDisplayItems = {
    "enforce simple thru correction if available",
    "enforce enhanced thru correction with ideal load match if available",
    "allow enhanced thru correction if available",
    "allow full 5,6 or 12 term correction correction if available (recommended)",
    "enforce full 5,6 or 12 term correction correction if available"};
inline constexpr std::array<const char*, 4> kCalOptSParItems = {
    "enforce simple thru correction if available",
    "enforce enhanced thru correction with ideal load match if available",
    "enforce enhanced thru correction if available",
    "allow full 5,6 or 12 term correction correction if available (recommended)"};

using CalArrays = std::array<core::TComplexArray, 4>;

struct CalibrationData {
    // Raw measurements of the standards (copied from RawData by the sweep-done chain).
    CalArrays CalShort, CalOpen, CalLoad; // reflection of the driving port
    CalArrays CalIsolation, CalThru;      // transmission as measured (isolation never removed)
    CalArrays CalThruMatch;               // reflection of the driving port with the thru
    std::array<std::array<core::TComplexArray, kMaxLLCStandards>, 4> CalLLC;

    // One-port error terms: M = (G + C) / (A·G + B); no error is A = 0, B = 1, C = 0.
    CalArrays ReflTermA, ReflTermB, ReflTermC;

    std::array<int, 4> CalMeasured{};       // which standards hold data
    std::array<int, 4> CalActive{};         // which are in effect
    std::array<int, 2> MasterCalMeasured{}; // forward, reverse
    std::array<int, 2> MasterCalActive{};
    bool MasterCalLoaded = false; // the master calibration is mapped onto the current grid

    // The master calibration on its own grid (calibration/master_cal.h): its frequencies
    // (hertz; empty when there is no master calibration) and the raw standards of the
    // forward [0] and reverse [1] path, one value per master frequency.
    core::TFloatArray MasterCalFreq;
    std::array<core::TComplexArray, 2> MasterOpen, MasterShort, MasterLoad;
    std::array<core::TComplexArray, 2> MasterIsolation, MasterThru, MasterThruMatch;

    std::array<int, 2> CalScheme{}; // transmission scheme 0..8 of forward and reverse path

    // Sources of the six term groups of the full correction: forward reflection terms,
    // forward thru, forward thru match, reverse reflection terms, reverse thru, reverse thru
    // match; each a calibration index.
    std::array<int, 6> CalTermSource{0, 0, 0, 2, 2, 2};
    bool FullCalAvailable = false;

    int CalDirection = 0;   // calibration index of the path being measured (0 or 2)
    int CalMeasureKind = 0; // step code of the standard being measured
    int CalLLCIndex = 0;    // low-loss capacitor standard being measured

    int CalOptDisplay = 3; // correction of the real-time display, 0..4
    int CalOptSPar = 3;    // correction of the S-parameter acquisition, 0..3
};

CalibrationData& cal();

// Scheme of path k (0..3) from the isolation and thru bits of the current and the master
// calibration.
int CalSchemeOf(const CalibrationData& c, int path);
int CalSchemeOf(int path);

// Recomputes CalScheme[0] and CalScheme[1]; run after every change of CalActive or
// MasterCalActive.
void UpdateCalSchemes(CalibrationData& c);
void UpdateCalSchemes();

// Chooses, group by group, the current or the master calibration as source of the full
// correction's terms into CalTermSource. False as soon as a group has no source (earlier
// entries stay set); True when all six have one.
bool SelectCalTermSources(CalibrationData& c);
bool SelectCalTermSources();

// Sizes every standard and error-term array (not the low-loss capacitor standards, which are
// sized where they are stored) to n points, keeping the values of the points that remain and
// zeroing new ones. The sweep arrays' allocation calls it; calibration bits stay.
void ResizeCalibrationArrays(CalibrationData& c, int n);

} // namespace calibration
