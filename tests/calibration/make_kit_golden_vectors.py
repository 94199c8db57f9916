#!/usr/bin/python3
"""Generates tests/calibration/kit_golden_vectors.txt: non-ideal calibration kits, with
scikit-rf as the outside reference.

Run once with Debian's python3-scikit-rf:  /usr/bin/python3 make_kit_golden_vectors.py
The output is committed; the C++ tests only read it.

Each kit is defined the classic way: an offset (delay, loss, impedance) per standard, an open
with the capacitance C0 + C1 f + C2 f^2 + C3 f^3, a short with the inductance L0 .. L3, a
resistive load and a lossy thru. scikit-rf builds the standards from a DefinedGammaZ0 medium
with 50 ohm ports and gamma = alpha + j w / c (the offset loss alpha grows with sqrt(f));
line(d, 'm', z0=offset impedance, embed=True) is the offset. For the program the same kit is
written as arbitrary-model expressions: either the whole offset in the expression, or a
lossless 50 ohm offset through the delay field (-2 tau for a standard's one-way offset tau,
+tau for the thru).

Every record is one kit, one frequency, one random error box and one device. Fields are
separated by '|': the tag, then 9 (one-port) or 12 (two-port) kit fields
  type|expression|delay  of open, short, load  [ETT|ETR|WT of the thru]
then the numbers (complex values as two reals, %.17g):
  KIT_ONEPORT  f Mo Ms Ml M  G
  KIT_TWELVE   f Mo1 Ms1 Ml1 Mo2 Ms2 Ml2 thru11 thru21 thru12 thru22 dut11 dut21 dut12 dut22
               ref11 ref21 ref12 ref22
"""
import os
import sys

import numpy

numpy.complex = complex  # Debian's numpy dropped the alias that this scikit-rf still uses
import skrf  # noqa: E402
from skrf.calibration import OnePort, TwelveTerm  # noqa: E402
from skrf.media import DefinedGammaZ0  # noqa: E402

CASES = 200
C0 = skrf.constants.c
rng = numpy.random.default_rng(20261218)


def rand_c(lo, hi, n=None):
    mag = rng.uniform(lo, hi, n)
    ph = rng.uniform(-numpy.pi, numpy.pi, n)
    return mag * numpy.exp(1j * ph)


def num(x):
    return "%.17g" % x


def fmt(values):
    out = []
    for v in values:
        if isinstance(v, (complex, numpy.complexfloating)):
            out.append("%.17g %.17g" % (v.real, v.imag))
        else:
            out.append("%.17g" % v)
    return " ".join(out)


def one_point(f):
    return skrf.Frequency.from_f([f], unit="hz")


class Offset:
    """A transmission-line offset: one-way delay tau, impedance zo, loss a0 nepers at 1 GHz."""

    def __init__(self, lossless50):
        self.tau = rng.uniform(5e-12, 80e-12)
        if lossless50:
            self.zo, self.a0 = 50.0, 0.0
        else:
            self.zo, self.a0 = rng.uniform(40.0, 60.0), rng.uniform(0.001, 0.05)
        self.lossless50 = lossless50

    def network(self, f):
        freq = one_point(f)
        w = 2 * numpy.pi * f
        alpha = self.a0 * numpy.sqrt(f / 1e9) / (C0 * self.tau)  # nepers per metre
        media = DefinedGammaZ0(frequency=freq, Z0=50, gamma=alpha + 1j * w / C0)
        return media, media.line(self.tau * C0, "m", z0=self.zo, embed=True)

    def gl_text(self):
        # gamma * length as an expression of f and w
        return "(%s*sqrt(f/1E9)+i*w*%s)" % (num(self.a0), num(self.tau))

    def gl(self, f):
        return self.a0 * numpy.sqrt(f / 1e9) + 1j * 2 * numpy.pi * f * self.tau


def zin_text(off, zl_text):
    # Zin = Zo (ZL + Zo tanh(gl)) / (Zo + ZL tanh(gl)), tanh(x) = (1 - e^-2x) / (1 + e^-2x)
    t = "((1-exp(-2*%s))/(1+exp(-2*%s)))" % (off.gl_text(), off.gl_text())
    zo = num(off.zo)
    return "%s*((%s)+%s*%s)/(%s+(%s)*%s)" % (zo, zl_text, zo, t, zo, zl_text, t)


def zin(off, f, zl):
    t = numpy.tanh(off.gl(f))
    return off.zo * (zl + off.zo * t) / (off.zo + zl * t)


class Standard:
    """An offset termination; kind 'open', 'short' or 'load'."""

    def __init__(self, kind):
        self.kind = kind
        self.off = Offset(lossless50=rng.uniform() < 0.5)
        if kind == "open":
            self.k = [rng.uniform(10e-15, 80e-15), rng.uniform(-500e-27, 500e-27),
                      rng.uniform(-50e-36, 50e-36), rng.uniform(-1e-45, 1e-45)]
        elif kind == "short":
            self.k = [rng.uniform(0, 30e-12), rng.uniform(-500e-24, 500e-24),
                      rng.uniform(-50e-33, 50e-33), rng.uniform(-1e-42, 1e-42)]
        else:
            self.k = [rng.uniform(45.0, 55.0)]

    def poly(self, f):
        return sum(c * f ** p for p, c in enumerate(self.k))

    def poly_text(self):
        return "(" + "+".join("%s*f^%d" % (num(c), p) for p, c in enumerate(self.k)) + ")"

    def zl(self, f):
        w = 2 * numpy.pi * f
        if self.kind == "open":
            return 1 / (1j * w * self.poly(f))
        if self.kind == "short":
            return 1j * w * self.poly(f)
        return self.k[0]

    def zl_text(self):
        if self.kind == "open":
            return "1/(i*w*%s)" % self.poly_text()
        if self.kind == "short":
            return "i*w*%s" % self.poly_text()
        return num(self.k[0])

    def gamma(self, f):
        """scikit-rf's reflection of the standard at f."""
        media, line = self.off.network(f)
        zl = self.zl(f)
        term = media.load((zl - 50) / (zl + 50))
        g = (line ** term).s[0, 0, 0]
        textbook = (zin(self.off, f, zl) - 50) / (zin(self.off, f, zl) + 50)
        assert abs(g - textbook) < 1e-12, (self.kind, g, textbook)
        return g

    def fields(self):
        """type, expression, delay for the program."""
        if self.off.lossless50:
            # the offset through the delay field; the termination in the expression
            delay = -2 * self.off.tau
            if self.kind == "open":
                return ["1", "i*w*%s" % self.poly_text(), num(delay)]  # Y =
            if self.kind == "short":
                return ["2", self.zl_text(), num(delay)]  # Z =
            r = self.k[0]
            return ["0", "(%s-50)/(%s+50)" % (num(r), num(r)), num(delay)]  # S =
        return ["2", zin_text(self.off, self.zl_text()), "0"]


class Thru:
    def __init__(self):
        self.off = Offset(lossless50=rng.uniform() < 0.5)

    def sparams(self, f):
        _, line = self.off.network(f)
        s = line.s[0]
        g = (self.off.zo - 50) / (self.off.zo + 50)
        p = numpy.exp(-self.off.gl(f))
        s11 = g * (1 - p * p) / (1 - g * g * p * p)
        s21 = p * (1 - g * g) / (1 - g * g * p * p)
        assert abs(s[0, 0] - s11) < 1e-12 and abs(s[1, 0] - s21) < 1e-12
        return s[0, 0], s[1, 0]

    def fields(self):
        if self.off.lossless50:
            return ["1", "0", num(self.off.tau)]
        g = "((%s-50)/(%s+50))" % (num(self.off.zo), num(self.off.zo))
        p = "exp(-%s)" % self.off.gl_text()
        den = "(1-%s^2*%s^2)" % (g, p)
        return ["%s*(1-%s^2)/%s" % (p, g, den), "%s*(1-%s^2)/%s" % (g, p, den), "0"]


def kit():
    return [Standard("open"), Standard("short"), Standard("load")]


def embed_one_port(ed, es, er, g):
    return ed + er * g / (1 - es * g)


def net1(f, s):
    return skrf.Network(frequency=one_point(f), s=numpy.array([s]).reshape(1, 1, 1), z0=50)


def net2(f, s11, s21, s12, s22):
    return skrf.Network(frequency=one_point(f), s=numpy.array([[[s11, s12], [s21, s22]]]), z0=50)


def one_port_records():
    for _ in range(CASES):
        f = rng.uniform(1e6, 3e9)
        stds = kit()
        g = [s.gamma(f) for s in stds]
        ed, es, er = rand_c(0.0, 0.2), rand_c(0.0, 0.3), rand_c(0.4, 1.5)
        meas = [embed_one_port(ed, es, er, x) for x in g]
        dut = rand_c(0.0, 0.95)
        m = embed_one_port(ed, es, er, dut)
        cal = OnePort(measured=[net1(f, x) for x in meas], ideals=[net1(f, x) for x in g])
        out = cal.apply_cal(net1(f, m)).s[0, 0, 0]
        kit_fields = sum((s.fields() for s in stds), [])
        yield "|".join(["KIT_ONEPORT"] + kit_fields + [fmt([f] + meas + [m, out])])


def twelve_term_records():
    for _ in range(CASES):
        f = rng.uniform(1e6, 3e9)
        stds = kit()
        thru = Thru()
        g = [s.gamma(f) for s in stds]
        r, t = thru.sparams(f)
        edf, esf, erf = rand_c(0.0, 0.2), rand_c(0.0, 0.3), rand_c(0.4, 1.5)
        edr, esr, err = rand_c(0.0, 0.2), rand_c(0.0, 0.3), rand_c(0.4, 1.5)
        etf, elf = rand_c(0.4, 1.5), rand_c(0.0, 0.3)
        etr, elr = rand_c(0.4, 1.5), rand_c(0.0, 0.3)

        def embed(s11, s21, s12, s22):
            det = s11 * s22 - s12 * s21
            d1 = 1 - esf * s11 - elf * s22 + esf * elf * det
            d2 = 1 - elr * s11 - esr * s22 + esr * elr * det
            return (edf + erf * (s11 - elf * det) / d1, etf * s21 / d1, etr * s12 / d2,
                    edr + err * (s22 - elr * det) / d2)

        meas1 = [embed_one_port(edf, esf, erf, x) for x in g]
        meas2 = [embed_one_port(edr, esr, err, x) for x in g]
        th = embed(r, t, t, r)
        dut = (rand_c(0.0, 0.9), rand_c(0.05, 1.2), rand_c(0.05, 1.2), rand_c(0.0, 0.9))
        m = embed(*dut)
        # scikit-rf's order: short, open, load, thru
        order = (1, 0, 2)
        measured = [net2(f, meas1[k], 0, 0, meas2[k]) for k in order]
        measured.append(net2(f, th[0], th[1], th[2], th[3]))
        ideals = [net2(f, g[k], 0, 0, g[k]) for k in order]
        ideals.append(net2(f, r, t, t, r))
        cal = TwelveTerm(measured=measured, ideals=ideals, n_thrus=1, isolation=None)
        out = cal.apply_cal(net2(f, *m)).s[0]
        kit_fields = sum((s.fields() for s in stds), []) + thru.fields()
        values = [f] + meas1 + meas2 + list(th) + list(m)
        values += [out[0, 0], out[1, 0], out[0, 1], out[1, 1]]
        yield "|".join(["KIT_TWELVE"] + kit_fields + [fmt(values)])


def main():
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit_golden_vectors.txt")
    lines = ["# scikit-rf %s reference values; generated by make_kit_golden_vectors.py" % skrf.__version__]
    lines += list(one_port_records())
    lines += list(twelve_term_records())
    with open(target, "w") as out:
        out.write("\n".join(lines) + "\n")
    print("wrote %d records to %s" % (len(lines) - 1, target), file=sys.stderr)


if __name__ == "__main__":
    main()
