#!/usr/bin/python3
"""Generates tests/calibration/golden_vectors.txt with scikit-rf as the outside reference.

Run once with Debian's python3-scikit-rf:  /usr/bin/python3 make_golden_vectors.py
The output is committed; the C++ tests only read it.

Every case is one random error box and device at one frequency point. The measured values
of the standards carry a little noise, so that the reference solves a slightly inconsistent
set and the comparison checks the solution, not merely the recovery of the error box.

Record layout (one record per line, complex numbers as two reals, %.17g):
  ONEPORT  f DelayOpen DelayShort R_Load C_Load Mo Ms Ml M  directivity sourcematch tracking G
  TWELVE_FLUSH / TWELVE_THRU   T R  Mo1 Ms1 Ml1 Mo2 Ms2 Ml2  thru11 thru21 thru12 thru22  dut11 dut21 dut12 dut22
           ref11 ref21 ref12 ref22  loadmatchfwd loadmatchrev
  ENHANCED Mo Ms Ml thru11 thru21 dut11 dut21  ref21 (scikit-rf's forward terms)
  SCHEME   f CalTThru CalDelThru V iso_cur iso_master thru_cur thru_master  out0 .. out8
"""
import os
import sys

import numpy

numpy.complex = complex  # Debian's numpy dropped the alias that this scikit-rf still uses
import skrf  # noqa: E402
from skrf.calibration import OnePort, TwelveTerm  # noqa: E402

CASES = 300
rng = numpy.random.default_rng(20261217)


def rand_c(lo, hi, n):
    mag = rng.uniform(lo, hi, n)
    ph = rng.uniform(-numpy.pi, numpy.pi, n)
    return mag * numpy.exp(1j * ph)


def noise(n, size=1e-3):
    return rand_c(0.0, size, n)


def one_port_net(freq, s):
    return skrf.Network(frequency=freq, s=numpy.asarray(s).reshape(-1, 1, 1), z0=50)


def two_port_net(freq, s11, s21, s12, s22):
    s = numpy.zeros((len(freq), 2, 2), dtype=complex)
    s[:, 0, 0], s[:, 1, 0], s[:, 0, 1], s[:, 1, 1] = s11, s21, s12, s22
    return skrf.Network(frequency=freq, s=s, z0=50)


def embed_one_port(ed, es, er, g):
    return ed + er * g / (1 - es * g)


def fmt(*values):
    out = []
    for v in values:
        if isinstance(v, complex) or isinstance(v, numpy.complexfloating):
            out.append("%.17g %.17g" % (v.real, v.imag))
        else:
            out.append("%.17g" % v)
    return " ".join(out)


def one_port_records():
    n = CASES
    f_hz = rng.uniform(1e6, 3e9, n)
    freq = skrf.Frequency.from_f(f_hz, unit="hz")
    ed, es, er = rand_c(0.0, 0.2, n), rand_c(0.0, 0.3, n), rand_c(0.4, 1.5, n)
    simple = numpy.arange(n) % 2 == 1  # every other case uses the simple model
    d_open = numpy.where(simple, rng.uniform(-30e-12, 30e-12, n), 0.0)
    d_short = numpy.where(simple, rng.uniform(-30e-12, 30e-12, n), 0.0)
    r_load = numpy.where(simple, rng.uniform(45.0, 55.0, n), 50.0)
    c_load = numpy.where(simple, rng.uniform(0.0, 100e-15, n), 0.0)
    w = 2 * numpy.pi * f_hz
    g_open = numpy.exp(1j * w * d_open)
    g_short = numpy.exp(1j * (w * d_short + numpy.pi))
    z_load = 1.0 / (1.0 / r_load + 1j * w * c_load)
    g_load = (z_load - 50.0) / (z_load + 50.0)
    mo = embed_one_port(ed, es, er, g_open) + noise(n)
    ms = embed_one_port(ed, es, er, g_short) + noise(n)
    ml = embed_one_port(ed, es, er, g_load) + noise(n)
    dut = rand_c(0.0, 0.95, n)
    m = embed_one_port(ed, es, er, dut)
    cal = OnePort(
        measured=[one_port_net(freq, mo), one_port_net(freq, ms), one_port_net(freq, ml)],
        ideals=[one_port_net(freq, g_open), one_port_net(freq, g_short), one_port_net(freq, g_load)],
    )
    c = cal.coefs
    g = cal.apply_cal(one_port_net(freq, m)).s.flatten()
    for p in range(n):
        yield "ONEPORT " + fmt(f_hz[p], d_open[p], d_short[p], r_load[p], c_load[p], mo[p], ms[p],
                               ml[p], m[p], c["directivity"][p], c["source match"][p],
                               c["reflection tracking"][p], g[p])


def twelve_term_records(flush):
    n = CASES
    f_hz = rng.uniform(1e6, 3e9, n)
    freq = skrf.Frequency.from_f(f_hz, unit="hz")
    edf, esf, erf = rand_c(0.0, 0.2, n), rand_c(0.0, 0.3, n), rand_c(0.4, 1.5, n)
    edr, esr, err = rand_c(0.0, 0.2, n), rand_c(0.0, 0.3, n), rand_c(0.4, 1.5, n)
    etf, elf = rand_c(0.4, 1.5, n), rand_c(0.0, 0.3, n)
    etr, elr = rand_c(0.4, 1.5, n), rand_c(0.0, 0.3, n)
    if flush:
        t = numpy.ones(n, dtype=complex)
        r = numpy.zeros(n, dtype=complex)
    else:  # symmetric, reciprocal, slightly lossy and mismatched
        t = rand_c(0.7, 1.0, n)
        r = rand_c(0.0, 0.2, n)

    def embed(s11, s21, s12, s22):
        det = s11 * s22 - s12 * s21
        d1 = 1 - esf * s11 - elf * s22 + esf * elf * det
        d2 = 1 - elr * s11 - esr * s22 + esr * elr * det
        return (edf + erf * (s11 - elf * det) / d1, etf * s21 / d1, etr * s12 / d2,
                edr + err * (s22 - elr * det) / d2)

    ones, zeros = numpy.ones(n, dtype=complex), numpy.zeros(n, dtype=complex)
    std = {"open": ones, "short": -ones, "load": zeros}
    meas1 = {k: embed_one_port(edf, esf, erf, v) + noise(n) for k, v in std.items()}
    meas2 = {k: embed_one_port(edr, esr, err, v) + noise(n) for k, v in std.items()}
    th11, th21, th12, th22 = embed(r, t, t, r)
    th11, th21, th12, th22 = (th11 + noise(n), th21 + noise(n), th12 + noise(n), th22 + noise(n))
    d11, d22 = rand_c(0.0, 0.9, n), rand_c(0.0, 0.9, n)
    d21, d12 = rand_c(0.05, 1.2, n), rand_c(0.05, 1.2, n)
    m11, m21, m12, m22 = embed(d11, d21, d12, d22)

    measured = [two_port_net(freq, meas1[k], zeros, zeros, meas2[k]) for k in ("short", "open", "load")]
    measured.append(two_port_net(freq, th11, th21, th12, th22))
    ideals = [two_port_net(freq, std[k], zeros, zeros, std[k]) for k in ("short", "open", "load")]
    ideals.append(two_port_net(freq, r, t, t, r))
    cal = TwelveTerm(measured=measured, ideals=ideals, n_thrus=1)
    out = cal.apply_cal(two_port_net(freq, m11, m21, m12, m22)).s
    c = cal.coefs
    for p in range(n):
        yield ("TWELVE_FLUSH " if flush else "TWELVE_THRU ") + fmt(t[p], r[p], meas1["open"][p], meas1["short"][p], meas1["load"][p],
                              meas2["open"][p], meas2["short"][p], meas2["load"][p], th11[p],
                              th21[p], th12[p], th22[p], m11[p], m21[p], m12[p], m22[p],
                              out[p, 0, 0], out[p, 1, 0], out[p, 0, 1], out[p, 1, 1],
                              c["forward load match"][p], c["reverse load match"][p])


def enhanced_records():
    n = CASES
    f_hz = rng.uniform(1e6, 3e9, n)
    freq = skrf.Frequency.from_f(f_hz, unit="hz")
    edf, esf, erf = rand_c(0.0, 0.2, n), rand_c(0.0, 0.3, n), rand_c(0.4, 1.5, n)
    etf, elf = rand_c(0.4, 1.5, n), rand_c(0.0, 0.3, n)
    ones, zeros = numpy.ones(n, dtype=complex), numpy.zeros(n, dtype=complex)
    std = {"open": ones, "short": -ones, "load": zeros}
    meas = {k: embed_one_port(edf, esf, erf, v) + noise(n) for k, v in std.items()}
    th11 = edf + erf * elf / (1 - esf * elf) + noise(n)
    th21 = etf / (1 - esf * elf) + noise(n)
    d11, d21 = rand_c(0.0, 0.9, n), rand_c(0.05, 1.2, n)
    m11 = edf + erf * d11 / (1 - esf * d11) + noise(n)
    m21 = etf * d21 / (1 - esf * d11) + noise(n)
    measured = [two_port_net(freq, meas[k], zeros, zeros, meas[k]) for k in ("short", "open", "load")]
    measured.append(two_port_net(freq, th11, th21, th21, th11))
    ideals = [two_port_net(freq, std[k], zeros, zeros, std[k]) for k in ("short", "open", "load")]
    ideals.append(two_port_net(freq, zeros, ones, ones, zeros))
    # scikit-rf's own EnhancedResponse.apply_cal feeds the missing reverse readings in as raw
    # zeros through the 12-term formulas, which is not the enhanced-response correction; so
    # its forward error terms go into the textbook formula
    # S21 = (s21m / Etf) / (1 + Esf·(s11m − Edf) / Erf).
    cal = TwelveTerm(measured=measured, ideals=ideals, n_thrus=1)
    c = cal.coefs
    edf_, esf_, erf_ = c["forward directivity"], c["forward source match"], c["forward reflection tracking"]
    etf_ = c["forward transmission tracking"]
    out21 = (m21 / etf_) / (1 + esf_ * (m11 - edf_) / erf_)
    for p in range(n):
        yield "ENHANCED " + fmt(meas["open"][p], meas["short"][p], meas["load"][p], th11[p],
                                th21[p], m11[p], m21[p], out21[p])


def scheme_records():
    # The response schemes are plain ratios; numpy computes them independently of the
    # program's arithmetic.
    n = CASES
    f_hz = rng.uniform(1e6, 3e9, n)
    t_thru = rng.uniform(0.5, 1.0, n)
    d_thru = rng.uniform(-50e-12, 50e-12, n)
    v = rand_c(0.01, 1.2, n)
    iso_c, iso_m = rand_c(0.0, 0.01, n), rand_c(0.0, 0.01, n)
    th_c, th_m = rand_c(0.3, 1.5, n), rand_c(0.3, 1.5, n)
    t0 = t_thru * numpy.exp(-1j * 2 * numpy.pi * f_hz * d_thru)
    outs = [
        v,
        v - iso_m,
        v / th_m * t0,
        (v - iso_m) / (th_m - iso_m) * t0,
        v - iso_c,
        (v - iso_c) / (th_m - iso_c) * t0,
        v / th_c * t0,
        (v - iso_m) / (th_c - iso_m) * t0,
        (v - iso_c) / (th_c - iso_c) * t0,
    ]
    for p in range(n):
        yield "SCHEME " + fmt(f_hz[p], t_thru[p], d_thru[p], v[p], iso_c[p], iso_m[p], th_c[p],
                              th_m[p], *[o[p] for o in outs])


def main():
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden_vectors.txt")
    lines = ["# scikit-rf %s reference values; generated by make_golden_vectors.py" % skrf.__version__]
    lines += list(one_port_records())
    lines += list(twelve_term_records(flush=True))
    lines += list(twelve_term_records(flush=False))
    lines += list(enhanced_records())
    lines += list(scheme_records())
    with open(target, "w") as out:
        out.write("\n".join(lines) + "\n")
    print("wrote %d records to %s" % (len(lines) - 1, target), file=sys.stderr)


if __name__ == "__main__":
    main()
