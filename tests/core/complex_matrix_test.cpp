// The complex matrices: inverses (and their refusal of a singular matrix), the scattering /
// admittance conversion, and the renormalisation of a two-port to 50 ohms, checked against
// scikit-rf.

#include "core/complex_matrix.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace core;

// Outputs are preset to this before a call that may refuse its input. If they still compare equal
// to it afterwards, nothing was written.
const TComplex kSentinel = Cmplx(123.0, -456.0);

// Takes the largest distance in the complex plane between elements at the same index, so that one
// bound covers a whole matrix.
template <size_t N>
double MaxDiff(const std::array<TComplex, N>& a, const std::array<TComplex, N>& b) {
    double d = 0;
    for (size_t i = 0; i < N; ++i)
        d = std::max(d, std::hypot(a[i].Re - b[i].Re, a[i].Im - b[i].Im));
    return d;
}

double Diff(TComplex a, TComplex b) {
    return std::hypot(a.Re - b.Re, a.Im - b.Im);
}

// Elements are stored row by row, so the diagonal lies at 0 and 3 here and at 0, 4 and 8 in the 3
// x 3 matrix. The tests index the arrays directly and depend on this layout.
const TCMatrix2 kIdentity2{Cmplx(1, 0), {}, {}, Cmplx(1, 0)};
const TCMatrix3 kIdentity3{Cmplx(1, 0), {}, {}, {}, Cmplx(1, 0), {}, {}, {}, Cmplx(1, 0)};

// Well conditioned, every element complex.
const TCMatrix3 kM3{Cmplx(2, 0.5),    Cmplx(0.3, -0.2), Cmplx(-0.1, 0.4),
                    Cmplx(0.2, 0.1),  Cmplx(1.5, -0.7), Cmplx(0.6, 0.0),
                    Cmplx(-0.4, 0.3), Cmplx(0.1, 0.9),  Cmplx(1.8, 0.2)};
const TCMatrix2 kM2{Cmplx(0.9, -0.3), Cmplx(0.2, 0.5), Cmplx(-0.6, 0.1), Cmplx(1.1, 0.4)};

// The flag is the expected return value and also picks the check: an untouched output when false,
// products equal to the identity when true.
template <class M> struct InverseCase {
    const char* what;
    M m;
    bool inverted;
};

// A singular matrix leaves R as it was; any other gives M·R = R·M = I; I gives I itself.
template <class M, class Inverse, class Mul>
void CheckInverses(const std::vector<InverseCase<M>>& cases, const M& identity, Inverse inverse,
                   Mul mul) {
    for (const InverseCase<M>& c : cases) {
        M r;
        // Without the preset, a refusing inverse that had stored part of a result could not be
        // told from one that wrote nothing.
        r.fill(kSentinel);
        EXPECT_EQ(inverse(c.m, r), c.inverted) << c.what;
        if (!c.inverted) {
            for (const TComplex& e : r)
                EXPECT_EQ(e, kSentinel) << c.what;
            // A refused matrix leaves no inverse in r, so the products below would mean nothing.
            continue;
        }
        M p, q;
        mul(c.m, r, p);
        mul(r, c.m, q);
        EXPECT_LT(MaxDiff(p, identity), 1e-12) << c.what;
        EXPECT_LT(MaxDiff(q, identity), 1e-12) << c.what;
    }
    // Compared exactly, unlike the products above: inverting the identity must not bring in
    // rounding.
    M r;
    inverse(identity, r);
    EXPECT_EQ(r, identity);
}

TEST(ComplexMatrix, Inverses) {
    // The singular matrix has the determinant (1 + j)(6 + 6j) − (2 + 2j)(3 + 3j) = 12j − 12j. With
    // such small integers the zero comes out exact.
    CheckInverses<TCMatrix2>(
        {
            {"singular", {Cmplx(1, 1), Cmplx(2, 2), Cmplx(3, 3), Cmplx(6, 6)}, false},
            {"zero", {}, false},
            {"identity", kIdentity2, true},
            {"general", kM2, true},
        },
        kIdentity2, MatInverse2, MatMul2);
    // In the first matrix the second row is twice the first. No element is zero, so the
    // singularity shows only in the determinant.
    CheckInverses<TCMatrix3>(
        {
            {"rows dependent",
             {Cmplx(1, 0), Cmplx(2, 1), Cmplx(0, 3), Cmplx(2, 0), Cmplx(4, 2), Cmplx(0, 6),
              Cmplx(5, 5), Cmplx(1, 1), Cmplx(2, 2)},
             false},
            {"zero", {}, false},
            {"identity", kIdentity3, true},
            {"general", kM3, true},
        },
        kIdentity3, MatInverse3, MatMul3);
}

TEST(ComplexMatrix, ElementwiseOperationsAndDeterminants) {
    const TComplex s = Cmplx(2, -1);
    TCMatrix2 r;
    MatScale2(s, kM2, r);
    EXPECT_LT(Diff(r[2], cx::Mul(s, kM2[2])), 1e-15);
    // The scalar stands for s·I: off-diagonal elements must come through bit for bit, and only the
    // diagonal is added to.
    MatAddScalar2(s, kM2, r);
    EXPECT_EQ(r[1], kM2[1]);
    EXPECT_LT(Diff(r[3], cx::Add(kM2[3], s)), 1e-15);
    // This is s·I − M, so off the diagonal just the sign changes, while the diagonal becomes s
    // minus the element.
    MatScalarMinus2(s, kM2, r);
    EXPECT_EQ(r[2], Cmplx(-kM2[2].Re, -kM2[2].Im));
    EXPECT_LT(Diff(r[0], cx::Sub(s, kM2[0])), 1e-15);
    // The same for 3 x 3: the diagonal alone gets the scalar.
    TCMatrix3 r3;
    // The diagonal becomes (2 − j) − 1 = 1 − j, and adding −2 + j then gives −1.
    MatScalarMinus3(s, kIdentity3, r3);
    MatAddScalar3(Cmplx(-2, 1), r3, r3); // back to −I, in place
    for (size_t i = 0; i < 9; ++i)
        EXPECT_LT(Diff(r3[i], i % 4 == 0 ? Cmplx(-1, 0) : Cmplx(0, 0)), 1e-15) << i;

    // det(A·B) = det A · det B, and the determinant of a permutation of the identity.
    TCMatrix3 b = kM3, ab;
    // Exchanging two corner elements gives a second full matrix, so the product rule is not merely
    // tried on a square of kM3.
    std::swap(b[0], b[8]);
    MatMul3(kM3, b, ab);
    TComplex dA, dB, dAB;
    MatDet3(kM3, dA);
    MatDet3(b, dB);
    MatDet3(ab, dAB);
    EXPECT_LT(Diff(dAB, cx::Mul(dA, dB)), 1e-12);
    const TComplex o = Cmplx(0, 0), l = Cmplx(1, 0);
    // The identity with its first two rows exchanged; one exchange turns the determinant from 1 to
    // −1.
    const TCMatrix3 swapRows{o, l, o, l, o, o, o, o, l};
    MatDet3(swapRows, dA);
    EXPECT_EQ(dA, Cmplx(-1, 0));
    // The minor of element 2,3: rows 1 and 3, columns 1 and 2.
    TComplex minor, expected;
    // Row and column count from 1 here, whereas the arrays count from 0. Striking row 2 and column
    // 3 leaves the indices 0, 1, 6 and 7.
    MatMinor3(kM3, 2, 3, minor);
    MatDet2({kM3[0], kM3[1], kM3[6], kM3[7]}, expected);
    EXPECT_EQ(minor, expected);
    // The sign is −1 for odd and 1 for even arguments. The minor of element 2,3 compared above
    // comes without its sign, which would be that of 2 + 3 = 5.
    EXPECT_EQ(AltSign(5), -1);
    EXPECT_EQ(AltSign(4), 1);

    // The output may be an input.
    TCMatrix2 a = kM2, fresh;
    MatMul2(a, kM2, fresh);
    // The left factor is overwritten here. Were an element stored before the others had been
    // computed, the new a[0] would enter the sum for a[1].
    MatMul2(a, kM2, a);
    EXPECT_EQ(a, fresh);
}

TEST(ComplexMatrix, ScatteringAdmittanceConversion) {
    TCMatrix2 r;
    // A matched network has S = 0, and its admittance relative to the reference is (1 − 0)/(1 + 0)
    // = 1 at each port, hence the identity.
    SYConvert2(TCMatrix2{}, r);
    EXPECT_EQ(r, kIdentity2);
    const TCMatrix2 s2[] = {
        kM2,
        {Cmplx(0.05, 0.02), Cmplx(0.9, -0.1), Cmplx(0.9, -0.1), Cmplx(0.03, -0.04)},
        {Cmplx(-0.5, 0.3), Cmplx(0.1, 0.7), Cmplx(0.2, -0.6), Cmplx(0.4, 0.4)}};
    for (const TCMatrix2& s : s2) {
        TCMatrix2 y, back;
        ASSERT_TRUE(SYConvert2(s, y));
        // The same function leads back because the map is its own inverse. For a single port, 0.5
        // goes to 0.5/1.5 = 1/3, and 1/3 goes to (2/3)/(4/3) = 0.5.
        ASSERT_TRUE(SYConvert2(y, back));
        EXPECT_LT(MaxDiff(back, s), 1e-12);
        // The two-port conversion is the same map, its values in the order 21, 11, 12, 22.
        TComplex y21, y11, y12, y22;
        // Index 2 is element 21 in the row-by-row layout, so it goes first. The results are put
        // back into row order before they are compared.
        ConvertSToY(s[2], s[0], s[1], s[3], y21, y11, y12, y22);
        EXPECT_LT(MaxDiff(TCMatrix2{y11, y12, y21, y22}, y), 1e-13);
    }
    const TCMatrix3 s3[] = {kM3,
                            {Cmplx(0.1, 0.2), Cmplx(0.5, -0.3), Cmplx(0.2, 0.1), Cmplx(0.5, -0.3),
                             Cmplx(-0.2, 0.1), Cmplx(0.3, 0.3), Cmplx(0.2, 0.1), Cmplx(0.3, 0.3),
                             Cmplx(0.05, -0.4)}};
    for (const TCMatrix3& s : s3) {
        TCMatrix3 y, back;
        ASSERT_TRUE(SYConvert3(s, y));
        ASSERT_TRUE(SYConvert3(y, back));
        EXPECT_LT(MaxDiff(back, s), 1e-12);
    }
    // I + M singular (M = −I): nothing to convert, R stays.
    TCMatrix2 minusI{Cmplx(-1, 0), {}, {}, Cmplx(-1, 0)};
    // r still holds the identity from the first conversion, so it has to be preset again.
    r.fill(kSentinel);
    EXPECT_FALSE(SYConvert2(minusI, r));
    EXPECT_EQ(r[0], kSentinel);
}

TEST(Renormalize, FiftyOhmsAndTheMatchedLoad) {
    const TComplex s21 = Cmplx(0.7, -0.2), s11 = Cmplx(0.1, 0.3), s12 = Cmplx(0.69, -0.21),
                   s22 = Cmplx(-0.2, 0.05);
    TComplex a = s21, b = s11, c = s12, d = s22;
    // The four parameters are changed in place, in the order 21, 11, 12, 22, followed by the
    // resistances of port 1 and port 2. From 50 to 50 ohms they may move by rounding alone.
    EXPECT_TRUE(RenormalizeTo50Ohm(a, b, c, d, 50, 50));
    EXPECT_LT(Diff(a, s21) + Diff(b, s11) + Diff(c, s12) + Diff(d, s22), 1e-14);

    // Matched at 25 ohms, no transmission: (25 − 50)/(25 + 50) = −1/3 at both ports.
    TComplex z21, z11, z12, z22;
    // The four parameters are not assigned first: the case relies on a default TComplex being
    // zero.
    EXPECT_TRUE(RenormalizeTo50Ohm(z21, z11, z12, z22, 25, 25));
    EXPECT_LT(Diff(z11, Cmplx(-1.0 / 3, 0)), 1e-15);
    EXPECT_LT(Diff(z22, Cmplx(-1.0 / 3, 0)), 1e-15);
    EXPECT_EQ(z21, Cmplx(0, 0));
    EXPECT_EQ(z12, Cmplx(0, 0));

    // A resistance that is no finite positive number changes nothing.
    for (double r : std::vector<double>{0.0, -25.0, std::nan(""), INFINITY}) {
        // Restored for each resistance, so that every round starts from the same known values.
        // Each bad value is then tried at either port with a valid 50 at the other.
        a = s21, b = s11, c = s12, d = s22;
        EXPECT_FALSE(RenormalizeTo50Ohm(a, b, c, d, r, 50)) << r;
        EXPECT_FALSE(RenormalizeTo50Ohm(a, b, c, d, 50, r)) << r;
        EXPECT_EQ(a, s21);
        EXPECT_EQ(b, s11);
        EXPECT_EQ(c, s12);
        EXPECT_EQ(d, s22);
    }
}

using testenv::kPython;

TEST(Renormalize, AgreesWithScikitRf) {
    if (!testenv::HaveScikitRf()) GTEST_SKIP() << "scikit-rf is not available to " << kPython;
    struct Case {
        double r1, r2;
        TComplex s21, s11, s12, s22;
    };
    // Unequal port resistances in both directions, some with S21 different from S12, so that
    // exchanged ports or parameters would show in the result.
    const std::vector<Case> cases = {
        {25, 75, Cmplx(0.7, -0.2), Cmplx(0.1, 0.3), Cmplx(0.69, -0.21), Cmplx(-0.2, 0.05)},
        {25, 75, Cmplx(0.01, 0.02), Cmplx(-0.9, 0.1), Cmplx(0.01, 0.02), Cmplx(0.8, -0.5)},
        {75, 25, Cmplx(-0.3, 0.6), Cmplx(0.2, -0.2), Cmplx(0.4, 0.1), Cmplx(0.0, 0.7)},
        {10, 300, Cmplx(0.5, 0.5), Cmplx(0.3, 0.0), Cmplx(0.5, 0.5), Cmplx(-0.3, 0.2)},
    };
    const std::string dir = testenv::MakeTempFolder();
    std::ostringstream py;
    // Seventeen significant digits carry a double through text unchanged. The stream's default of
    // six would swamp the tolerance of 1e-12.
    py.precision(17);
    // The alias has to be set before skrf is imported, since newer NumPy no longer has it and an
    // skrf that uses it would fail. The loop prints element 21 first, to match the argument order
    // of RenormalizeTo50Ohm.
    py << "import numpy\nnumpy.complex = complex\nimport skrf\n"
       << "def one(r1, r2, s):\n"
       << "    n = skrf.Network(f=[1.0], s=numpy.array([s]), z0=[r1, r2], f_unit='Hz')\n"
       << "    n.renormalize(50)\n"
       << "    m = n.s[0]\n"
       << "    for v in (m[1][0], m[0][0], m[0][1], m[1][1]):\n"
       << "        print('value', repr(v.real), repr(v.imag))\n";
    // Writes a Python constructor call, which takes negative parts without any care for the sign
    // between them.
    auto c = [](TComplex v) {
        std::ostringstream o;
        o.precision(17);
        o << "complex(" << v.Re << ", " << v.Im << ")";
        return o.str();
    };
    // Python gets the matrix as rows, 11 and 12 before 21 and 22, although the case lists 21
    // first.
    for (const Case& k : cases)
        py << "one(" << k.r1 << ", " << k.r2 << ", [[" << c(k.s11) << ", " << c(k.s12) << "], ["
           << c(k.s21) << ", " << c(k.s22) << "]])\n";
    testenv::WriteFile(dir + "renorm.py", py.str());
    const std::string cmd =
        std::string(kPython) + " " + dir + "renorm.py > " + dir + "renorm.txt 2>/dev/null";
    // An exception in the script gives a nonzero exit status and ends the test here, before its
    // output is read.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir + "renorm.txt");
    for (const Case& k : cases) {
        TComplex s[4] = {k.s21, k.s11, k.s12, k.s22};
        ASSERT_TRUE(RenormalizeTo50Ohm(s[0], s[1], s[2], s[3], k.r1, k.r2));
        for (int i = 0; i < 4; ++i) {
            // scikit-rf may print notes of its own: the values are the lines marked "value".
            std::string word;
            // Also stops at the end of the file. The stream has then failed, so the read below
            // fails the test instead of comparing a default value.
            while (in >> word && word != "value") {
            }
            TComplex ref;
            ASSERT_TRUE(in >> ref.Re >> ref.Im);
            EXPECT_LT(Diff(s[i], ref), 1e-12) << k.r1 << " " << k.r2 << " value " << i;
        }
    }
}

} // namespace
