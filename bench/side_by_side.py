#!/usr/bin/python3
"""The hot paths of a 65,000-point sweep beside the tool users would otherwise reach for.

Runs the project's Google Benchmark programs and the scikit-rf equivalents (Debian's
python3-scikit-rf) interleaved, one repetition of each path after the other, so that a busy
machine slows both sides alike, and prints for every path the minimum and the median wall time
of each side, their ratio and the aim. Usage:

    bench/side_by_side.sh [build folder] [repetitions]

The build folder (default: build beside this folder) must hold the bench programs, built with
optimisation (RelWithDebInfo or Release).
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

import numpy

numpy.complex = complex  # the scikit-rf of Debian 12 still asks numpy for it
warnings.filterwarnings("ignore")
import skrf  # noqa: E402

POINTS = 65000
FRAMES = POINTS * 40 * 5  # the demodulation bench: 200 frames a point
AUDIO_RATE = 192000.0


# ---- The project's side ---------------------------------------------------------------------


def run_bench(build, program, name, min_time):
    """Wall time (ms) of one repetition of benchmark `name`."""
    out = subprocess.run(
        [os.path.join(build, "bench", program), "--benchmark_filter=^" + name + "$",
         "--benchmark_min_time=%g" % min_time, "--benchmark_format=json"],
        check=True, capture_output=True, text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    for b in json.loads(out.stdout)["benchmarks"]:
        if b.get("run_type", "iteration") == "iteration":
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            return b["real_time"] * scale
    raise RuntimeError("no result for " + name)


# ---- scikit-rf's side -------------------------------------------------------------------------


def polar(mag, phase):
    return mag * numpy.exp(1j * phase)


class Reference:
    """The scikit-rf networks and calibrations, made once; each method times one run (ms)."""

    def __init__(self, folder):
        self.folder = folder
        n = POINTS
        i = numpy.arange(n)
        # The two-port file of bench/touchstone_write.cpp: 1 MHz .. 1.3 GHz.
        f = 1e6 + (1.3e9 - 1e6) * i / (n - 1)
        s = numpy.zeros((n, 2, 2), dtype=complex)
        for k, (r, c) in enumerate([(0, 0), (1, 0), (0, 1), (1, 1)]):
            mag = 0.1 + 0.2 * k + 0.05 * numpy.sin(1e-7 * f)
            s[:, r, c] = polar(mag, -2 * numpy.pi * f * (1 + k) * 1e-9)
        self.freq = skrf.Frequency.from_f(f, unit="hz")
        self.network = skrf.Network(frequency=self.freq, s=s, z0=50)

        # The twelve terms of bench/calibration.cpp, the raw two-port measurement.
        x = 1e-3 * i
        one = numpy.ones(n)
        coefs = {
            "forward directivity": polar(0.05, 2 * x),
            "forward source match": polar(0.1, x + 0.3),
            "forward reflection tracking": polar(0.9, -x),
            "forward transmission tracking": polar(0.8, -3 * x),
            "forward load match": polar(0.1, x),
            "forward isolation": polar(1e-4, x),
            "reverse directivity": polar(0.05, 2 * x + 1),
            "reverse source match": polar(0.1, x - 0.3),
            "reverse reflection tracking": polar(0.9, x),
            "reverse transmission tracking": polar(0.8, -3 * x + 0.1),
            "reverse load match": polar(0.1, x - 2),
            "reverse isolation": polar(1e-4, -x),
        }
        self.twelve = skrf.TwelveTerm.from_coefs(self.freq, coefs)
        raw = numpy.zeros((n, 2, 2), dtype=complex)
        for k, (r, c) in enumerate([(1, 0), (0, 0), (0, 1), (1, 1)]):
            raw[:, r, c] = polar(0.3 + 0.1 * k, x * (k + 1))
        self.raw = skrf.Network(frequency=self.freq, s=raw, z0=50)

        # Open, short and load of the simple kit model (12 ps, 4 ps, 49.5 ohm with 0.1 pF)
        # measured through a one-port error box, as bench/calibration.cpp measures them.
        f1 = 1e6 + i * 2e4
        freq1 = skrf.Frequency.from_f(f1, unit="hz")
        w = 2 * numpy.pi * f1
        z = 1 / (1 / 49.5 + 1j * w * 0.1e-12)
        ideals = [numpy.exp(1j * w * 12e-12), numpy.exp(1j * (w * 4e-12 + numpy.pi)),
                  (z - 50) / (z + 50)]
        ed, es, er = polar(0.05, 2 * x), polar(0.1, x + 0.3), polar(0.9, -x)

        def measured(g):
            return ed + er * g / (1 - es * g)

        def one_port(g):
            return skrf.Network(frequency=freq1, s=g.reshape(n, 1, 1), z0=50)

        self.one_port_ideals = [one_port(g) for g in ideals]
        self.one_port_measured = [one_port(measured(g)) for g in ideals]
        self.one_port_raw = one_port(measured(polar(0.5, 3 * x)))
        self.one_port = skrf.OnePort(measured=self.one_port_measured, ideals=self.one_port_ideals)
        self.one_port.run()

    @staticmethod
    def timed(fn):
        start = time.perf_counter()
        fn()
        return (time.perf_counter() - start) * 1e3

    def write_s2p(self):
        return self.timed(lambda: self.network.write_touchstone(
            os.path.join(self.folder, "side_by_side"), form="ri"))

    def twelve_term(self):
        return self.timed(lambda: self.twelve.apply_cal(self.raw))

    def one_port_solve(self):
        def solve():
            cal = skrf.OnePort(measured=self.one_port_measured, ideals=self.one_port_ideals)
            cal.run()
        return self.timed(solve)

    def one_port_apply(self):
        return self.timed(lambda: self.one_port.apply_cal(self.one_port_raw))


# ---- The table --------------------------------------------------------------------------------

# path, (program, benchmark), reference method or None, aim text, aim test on (ours, ratio) in ms
PATHS = [
    ("s2p write, whole file", ("bench_touchstone_write", "BM_S2PFile"), "write_s2p",
     ">= 30x scikit-rf", lambda ms, ratio: ratio >= 30),
    ("demodulation, 16 bit", ("bench_demodulation", "BM_RingToCorrectedPoints/16"), None,
     ">= 1000x real time", lambda ms, ratio: FRAMES / (ms * 1e-3) >= 1000 * AUDIO_RATE),
    ("demodulation, 24 bit", ("bench_demodulation", "BM_RingToCorrectedPoints/24"), None,
     ">= 1000x real time", lambda ms, ratio: FRAMES / (ms * 1e-3) >= 1000 * AUDIO_RATE),
    ("12-term correction, ideal thru", ("bench_calibration", "BM_CorrectAllPointsTwoPort/1"),
     "twelve_term", "<= 1.5 ms, >= 10x", lambda ms, ratio: ms <= 1.5 and ratio >= 10),
    ("12-term correction, kit thru", ("bench_calibration", "BM_CorrectAllPointsTwoPort/0"),
     "twelve_term", "<= 1.5 ms, >= 10x", lambda ms, ratio: ms <= 1.5 and ratio >= 10),
    ("one-port terms, kit model", ("bench_calibration", "BM_CalcCalParameters/0"),
     "one_port_solve", ">= 100x scikit-rf", lambda ms, ratio: ratio >= 100),
    ("one-port correction of a sweep", ("bench_calibration", "BM_CorrectReflectionSweep"),
     "one_port_apply", "(none)", None),
    ("rectangular redraw, thin pen", ("bench_rect_plot", "BM_FullRedraw/1"), None, "<= 20 ms",
     lambda ms, ratio: ms <= 20),
    ("rectangular redraw, thick pen", ("bench_rect_plot", "BM_FullRedraw/2"), None, "<= 35 ms",
     lambda ms, ratio: ms <= 35),
    ("Smith/polar redraw, 1200 x 800", ("bench_polar_plot", "BM_ChartRedraw/1"), None,
     "<= 20 ms", lambda ms, ratio: ms <= 20),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build")
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    if repetitions < 5:
        sys.exit("at least five repetitions")
    ours = {p[0]: [] for p in PATHS}
    theirs = {p[0]: [] for p in PATHS}
    load_before = os.getloadavg()
    with tempfile.TemporaryDirectory() as folder:
        reference = Reference(folder)
        for rep in range(repetitions):
            print("repetition %d of %d" % (rep + 1, repetitions), file=sys.stderr, flush=True)
            for name, (program, bench), method, _, _ in PATHS:
                ours[name].append(run_bench(build, program, bench, 0.3))
                if method:
                    theirs[name].append(getattr(reference, method)())

    print("%d interleaved repetitions, 65,000 points; wall times in ms, ratio = scikit-rf / ours"
          % repetitions)
    # The aims in milliseconds and frames per second hold for a quiet machine; the load shows
    # how far from quiet this one was.
    print("load average before %s, after %s, on %d processors" % (
        "/".join("%.1f" % x for x in load_before),
        "/".join("%.1f" % x for x in os.getloadavg()), os.cpu_count()))
    header = "| path | ours min | ours median | scikit-rf min | scikit-rf median | ratio min | " \
             "ratio median | aim | met |"
    print(header)
    print("|" + "---|" * (header.count("|") - 1))
    for name, _, method, aim, test in PATHS:
        o_min, o_med = min(ours[name]), statistics.median(ours[name])
        cells = ["%.2f" % o_min, "%.2f" % o_med]
        ratio_min = ratio_med = None
        if method:
            t_min, t_med = min(theirs[name]), statistics.median(theirs[name])
            ratio_min, ratio_med = t_min / o_min, t_med / o_med
            cells += ["%.1f" % t_min, "%.1f" % t_med, "%.1fx" % ratio_min, "%.1fx" % ratio_med]
        elif "demodulation" in name:
            rate = lambda ms: FRAMES / (ms * 1e-3)
            cells += ["", "", "%.0f M frames/s = %.0fx real time" % (rate(o_min) / 1e6,
                                                                    rate(o_min) / AUDIO_RATE),
                      "%.0f M frames/s = %.0fx" % (rate(o_med) / 1e6, rate(o_med) / AUDIO_RATE)]
        else:
            cells += ["", "", "", ""]
        met = ""
        if test:
            best = test(o_min, ratio_min)
            typical = test(o_med, ratio_med)
            met = "yes" if typical else ("at min only" if best else "no")
        print("| %s | %s | %s | %s |" % (name, " | ".join(cells), aim, met))


if __name__ == "__main__":
    main()
