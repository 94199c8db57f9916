#!/usr/bin/python3
"""Reading a 65,000-point s2p file: the program's reader against scikit-rf, side by side.

Runs bench_touchstone_read (which writes the files once into a fresh folder and reads them),
then times skrf.Network(file) on the same files, best of five, and prints both and the ratio.

    python3 bench/touchstone_read_vs_skrf.py [build/bench/bench_touchstone_read]
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy

numpy.complex = complex  # Debian's scikit-rf still uses it
import skrf  # noqa: E402


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "build", "bench", "bench_touchstone_read")
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, ZELK_BENCH_DIR=folder)
        out = subprocess.run([bench, "--benchmark_filter=BM_ReadS2P/",
                              "--benchmark_format=json"], env=env, check=True,
                             capture_output=True, text=True).stdout
        ours = {}
        for b in json.loads(out)["benchmarks"]:
            fmt = int(b["name"].split("format:")[1].split("/")[0])
            ours[fmt] = b["real_time"]  # ms
        print("%-4s %12s %12s %8s" % ("", "zelk ms", "skrf ms", "ratio"))
        for fmt, name in ((0, "ri"), (1, "ma"), (2, "db")):
            path = os.path.join(folder, "zelk_bench_%s.s2p" % name)
            best = float("inf")
            for _ in range(5):
                t = time.perf_counter()
                net = skrf.Network(path)
                best = min(best, time.perf_counter() - t)
            assert net.s.shape == (65000, 2, 2)
            skrf_ms = best * 1000
            print("%-4s %12.2f %12.2f %8.1f" % (name.upper(), ours[fmt], skrf_ms,
                                                skrf_ms / ours[fmt]))


if __name__ == "__main__":
    main()
