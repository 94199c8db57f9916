#!/bin/sh
# The hot paths of a 65,000-point sweep beside scikit-rf, interleaved; see side_by_side.py.
#   bench/side_by_side.sh [build folder] [repetitions]
# Needs Debian's python3-scikit-rf for /usr/bin/python3 and the bench programs of an
# optimised build (cmake --build build --target bench_touchstone_write bench_demodulation
# bench_calibration bench_rect_plot bench_polar_plot).
here=$(dirname "$0")
exec /usr/bin/python3 "$here/side_by_side.py" "${1:-$here/../build}" "${2:-7}"
