/*
 * Arithmetic on 2 x 2 and 3 x 3 complex matrices is written once, in templates on the element
 * count (4 or 9), and the public functions of each size forward to them; determinants and inverses
 * are separate for each size. Matrix results are built in a local copy and assigned at the end,
 * which is what lets R be one of the inputs. SYConvert joins the pieces: it forms I + M and I − M,
 * inverts the first and multiplies. The two-port conversions at the end work on single values and
 * use no matrix.
 */
#include "core/complex_matrix.h"

#include <cmath>
#include <cstddef>

namespace core {

namespace {

constexpr TComplex kZero{0.0, 0.0};
constexpr TComplex kOne{1.0, 0.0};

// N must be 4 or 9: a count other than 4 is taken as 3 x 3.
template <size_t N> constexpr size_t Dim() {
    return N == 4 ? 2 : 3;
}

// Diagonal elements lie n + 1 apart in row order: indices 0 and 3 for 2 x 2, and 0, 4 and 8 for 3
// x 3.
template <size_t N> constexpr bool IsDiagonal(size_t i) {
    return i % (Dim<N>() + 1) == 0;
}

// An exact test: a tiny determinant still counts as invertible, and a NaN one compares unequal to
// 0 and passes too.
bool IsZero(TComplex d) {
    return d.Re == 0.0 && d.Im == 0.0;
}

TComplex Negated(TComplex a) {
    return {-a.Re, -a.Im};
}

// R := S·M for a matrix of any size.
template <size_t N>
void Scale(TComplex S, const std::array<TComplex, N>& M, std::array<TComplex, N>& R) {
    // Starting from R and not from zeros means that a part CMul does not write keeps the value R
    // had before.
    std::array<TComplex, N> t = R;
    for (size_t i = 0; i < N; ++i)
        CMul(S, M[i], t[i]);
    R = t;
}

// R := M + S·I.
template <size_t N>
void AddScalar(TComplex S, const std::array<TComplex, N>& M, std::array<TComplex, N>& R) {
    std::array<TComplex, N> t = R;
    for (size_t i = 0; i < N; ++i)
        if (IsDiagonal<N>(i))
            CAdd(M[i], S, t[i]);
        else
            t[i] = M[i];
    R = t;
}

// R := S·I − M.
template <size_t N>
void ScalarMinus(TComplex S, const std::array<TComplex, N>& M, std::array<TComplex, N>& R) {
    std::array<TComplex, N> t = R;
    for (size_t i = 0; i < N; ++i)
        CSub(IsDiagonal<N>(i) ? S : kZero, M[i], t[i]);
    R = t;
}

// R := A·B; each element is the sum of its products (CAdd of two, CAdd3 of three).
template <size_t N>
void Mul(const std::array<TComplex, N>& A, const std::array<TComplex, N>& B,
         std::array<TComplex, N>& R) {
    constexpr size_t n = Dim<N>();
    std::array<TComplex, N> t = R;
    for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < n; ++c) {
            // Fresh zeros for each element, so a product part that faults enters the sum as 0 and
            // not as a leftover of the previous element.
            TComplex p[3];
            for (size_t k = 0; k < n; ++k)
                CMul(A[r * n + k], B[k * n + c], p[k]);
            if constexpr (n == 2)
                CAdd(p[0], p[1], t[r * n + c]);
            else
                CAdd3(p[0], p[1], p[2], t[r * n + c]);
        }
    R = t;
}

// R := (I + M)⁻¹·(I − M) with the inverse of the matrix's size.
template <size_t N, class Inverse>
bool SYConvert(const std::array<TComplex, N>& M, std::array<TComplex, N>& R, Inverse inverse) {
    std::array<TComplex, N> plus{}, minus{}, plusInv{};
    AddScalar(kOne, M, plus);
    ScalarMinus(kOne, M, minus);
    if (!inverse(plus, plusInv)) return false;
    Mul(plusInv, minus, R);
    return true;
}

} // namespace

// ---- 2 x 2 ----------------------------------------------------------------------------

void MatScale2(TComplex S, const TCMatrix2& M, TCMatrix2& R) {
    Scale(S, M, R);
}

void MatAddScalar2(TComplex S, const TCMatrix2& M, TCMatrix2& R) {
    AddScalar(S, M, R);
}

void MatScalarMinus2(TComplex S, const TCMatrix2& M, TCMatrix2& R) {
    ScalarMinus(S, M, R);
}

void MatMul2(const TCMatrix2& A, const TCMatrix2& B, TCMatrix2& R) {
    Mul(A, B, R);
}

void MatDet2(const TCMatrix2& M, TComplex& D) {
    TComplex p, q;
    CMul(M[0], M[3], p);
    CMul(M[1], M[2], q);
    CSub(p, q, D);
}

bool MatInverse2(const TCMatrix2& M, TCMatrix2& R) {
    TComplex d;
    MatDet2(M, d);
    if (IsZero(d)) return false;
    // The diagonal is swapped and the other two elements change sign by dividing by −d. For 1, 2,
    // 3, 4 the determinant is −2 and the inverse −2, 1, 1.5, −0.5.
    TCMatrix2 t = R;
    CDiv(M[3], d, t[0]);
    CDiv(M[1], Negated(d), t[1]);
    CDiv(M[2], Negated(d), t[2]);
    CDiv(M[0], d, t[3]);
    R = t;
    return true;
}

bool SYConvert2(const TCMatrix2& M, TCMatrix2& R) {
    return SYConvert(M, R, MatInverse2);
}

// ---- 3 x 3 ----------------------------------------------------------------------------

void MatScale3(TComplex S, const TCMatrix3& M, TCMatrix3& R) {
    Scale(S, M, R);
}

void MatAddScalar3(TComplex S, const TCMatrix3& M, TCMatrix3& R) {
    AddScalar(S, M, R);
}

void MatScalarMinus3(TComplex S, const TCMatrix3& M, TCMatrix3& R) {
    ScalarMinus(S, M, R);
}

void MatMul3(const TCMatrix3& A, const TCMatrix3& B, TCMatrix3& R) {
    Mul(A, B, R);
}

void MatDet3(const TCMatrix3& M, TComplex& D) {
    auto product = [&M](int a, int b, int c) {
        TComplex p;
        CMul3(M[static_cast<size_t>(a)], M[static_cast<size_t>(b)], M[static_cast<size_t>(c)], p);
        return p;
    };
    // Elements by index: 11 0, 12 1, 13 2, 21 3, 22 4, 23 5, 31 6, 32 7, 33 8.
    TComplex s = product(0, 4, 8);
    CAdd(s, product(1, 5, 6), s);
    CAdd(s, product(2, 3, 7), s);
    CSub(s, product(2, 4, 6), s);
    CSub(s, product(0, 5, 7), s);
    CSub(s, product(1, 3, 8), s);
    D = s;
}

void MatMinor3(const TCMatrix3& M, int I, int J, TComplex& D) {
    TCMatrix2 m{};
    size_t k = 0;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            if (r != I && c != J && k < m.size())
                m[k++] = M[static_cast<size_t>((r - 1) * 3 + c - 1)];
    MatDet2(m, D);
}

// Compared with 0 and not with 1, because K % 2 is −1 for a negative odd K.
int AltSign(int K) {
    return K % 2 != 0 ? -1 : 1;
}

bool MatInverse3(const TCMatrix3& M, TCMatrix3& R) {
    TComplex d;
    MatDet3(M, d);
    if (IsZero(d)) return false;
    TCMatrix3 t = R;
    for (int I = 1; I <= 3; ++I)
        for (int J = 1; J <= 3; ++J) {
            TComplex minor;
            MatMinor3(M, I, J, minor);
            CScale(minor, minor, AltSign(I + J));
            // Row and column are exchanged here, which gives the transpose: the cofactor of I = 1,
            // J = 2 goes to index 3, element 21.
            CDiv(minor, d, t[static_cast<size_t>((J - 1) * 3 + I - 1)]);
        }
    R = t;
    return true;
}

bool SYConvert3(const TCMatrix3& M, TCMatrix3& R) {
    return SYConvert(M, R, MatInverse3);
}

// ---- two-port conversions -------------------------------------------------------------

void ConvertSToY(const TComplex& S21, const TComplex& S11, const TComplex& S12, const TComplex& S22,
                 TComplex& Y21, TComplex& Y11, TComplex& Y12, TComplex& Y22) {
    using namespace cx;
    const TComplex p11 = Add(kOne, S11), m11 = Sub(kOne, S11);
    const TComplex p22 = Add(kOne, S22), m22 = Sub(kOne, S22);
    const TComplex s2112 = Mul(S21, S12);
    // With D = 0 the divisions below give 0 + 0j, so a singular I + S yields four zeros and no
    // failure report, unlike SYConvert2.
    const TComplex D = Sub(Mul(p11, p22), s2112);
    TComplex minus2S12, minus2S21;
    CScale(S12, minus2S12, -2.0);
    CScale(S21, minus2S21, -2.0);
    // Outputs may alias the inputs: everything is computed before the first one is written.
    const TComplex y11 = Div(Add(Mul(m11, p22), s2112), D);
    const TComplex y22 = Div(Add(Mul(p11, m22), s2112), D);
    const TComplex y12 = Div(minus2S12, D);
    const TComplex y21 = Div(minus2S21, D);
    Y21 = y21;
    Y11 = y11;
    Y12 = y12;
    Y22 = y22;
}

bool RenormalizeTo50Ohm(TComplex& S21, TComplex& S11, TComplex& S12, TComplex& S22, double R1,
                        double R2) {
    if (!(std::isfinite(R1) && R1 > 0 && std::isfinite(R2) && R2 > 0)) return false;
    // Scaling by 50/R changes the normalisation of the admittances. A matched port with R1 = 100
    // has y11 = 1, which becomes 0.5 and converts back to S11 = 0.5/1.5 = 1/3.
    const double a = 50.0 / R1, b = 50.0 / R2;
    // Two separate roots, because the product a·b could leave the double range where its root does
    // not.
    const double ab = std::sqrt(a) * std::sqrt(b);
    TComplex y21, y11, y12, y22;
    ConvertSToY(S21, S11, S12, S22, y21, y11, y12, y22);
    CScale(y11, y11, a);
    CScale(y22, y22, b);
    CScale(y12, y12, ab);
    CScale(y21, y21, ab);
    ConvertSToY(y21, y11, y12, y22, S21, S11, S12, S22);
    return true;
}

} // namespace core
