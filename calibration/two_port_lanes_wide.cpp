// The full correction's steps in eight lanes, for processors with AVX-512 (x86-64-v4) only:
// calibration/two_port_lanes.cpp calls them where the processor has it. Everything compiled
// here for those processors lies in the eight-lane namespace (the headers of the library and
// of the rest of the program come first, compiled as everywhere else).

#include "calibration/two_port_lanes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#ifdef ZELK_EIGHT_LANES

#define ZELK_LANE_WIDTH 8
#include "calibration/lane_arithmetic.h"

#pragma GCC push_options
#pragma GCC target("arch=x86-64-v4")
#define ZELK_LANE_TARGETS
#include "calibration/two_port_lanes_body.h"
#pragma GCC pop_options

#endif
