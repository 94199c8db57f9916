#pragma once
// Small complex matrices for two- and three-port work: products, determinants, inverses by
// cofactors, the conversion between scattering and normalised admittance matrices, and the
// renormalisation of a two-port measured against other port resistances to 50 ohms.
//
// Conventions (as the complex routines of core/complex.h):
// - Results go to an output parameter R; R may be one of the inputs.
// - Every element is formed with the absorbing complex operations, so a fault in one element
//   leaves the rest computed; nothing throws.
// - Row and column numbers passed to the minor are 1-based.

#include "core/complex.h"

#include <array>

namespace core {

// Elements 11, 12, 21, 22.
using TCMatrix2 = std::array<TComplex, 4>;
// Elements row by row: 11, 12, 13, 21, ... 33.
using TCMatrix3 = std::array<TComplex, 9>;

// ---- 2 x 2 ----------------------------------------------------------------------------

void MatScale2(TComplex S, const TCMatrix2& M, TCMatrix2& R);       // R := S·M
void MatAddScalar2(TComplex S, const TCMatrix2& M, TCMatrix2& R);   // R := M + S·I
void MatScalarMinus2(TComplex S, const TCMatrix2& M, TCMatrix2& R); // R := S·I − M
void MatMul2(const TCMatrix2& A, const TCMatrix2& B, TCMatrix2& R); // R := A·B
void MatDet2(const TCMatrix2& M, TComplex& D);
// R := M⁻¹ by cofactors; a determinant of exactly 0 leaves R as it was (false).
bool MatInverse2(const TCMatrix2& M, TCMatrix2& R);
// R := (I + M)⁻¹·(I − M): a scattering matrix gives its normalised admittance matrix and that
// gives the scattering matrix back. I + M singular leaves R as it was (false).
bool SYConvert2(const TCMatrix2& M, TCMatrix2& R);

// ---- 3 x 3 ----------------------------------------------------------------------------

void MatScale3(TComplex S, const TCMatrix3& M, TCMatrix3& R);
void MatAddScalar3(TComplex S, const TCMatrix3& M, TCMatrix3& R);
void MatScalarMinus3(TComplex S, const TCMatrix3& M, TCMatrix3& R);
void MatMul3(const TCMatrix3& A, const TCMatrix3& B, TCMatrix3& R);
// The rule of Sarrus.
void MatDet3(const TCMatrix3& M, TComplex& D);
// The determinant of the 2 x 2 matrix left when row I and column J (1..3) are removed.
void MatMinor3(const TCMatrix3& M, int I, int J, TComplex& D);
// -1 for odd K, 1 for even K.
int AltSign(int K);
// R := M⁻¹ (the transposed adjugate over the determinant); a determinant of exactly 0 leaves
// R as it was (false).
bool MatInverse3(const TCMatrix3& M, TCMatrix3& R);
// R := (I + M)⁻¹·(I − M), as SYConvert2.
bool SYConvert3(const TCMatrix3& M, TCMatrix3& R);

// ---- two-port conversions -------------------------------------------------------------

// Normalised S to normalised Y, values in the order 21, 11, 12, 22: with
// D = (1 + S11)(1 + S22) − S21·S12, Y11 = ((1 − S11)(1 + S22) + S21·S12)/D,
// Y22 = ((1 + S11)(1 − S22) + S21·S12)/D, Y12 = −2·S12/D, Y21 = −2·S21/D. The map is its own
// inverse, so the same call turns a normalised Y matrix back into S. The outputs may be the
// inputs.
void ConvertSToY(const TComplex& S21, const TComplex& S11, const TComplex& S12, const TComplex& S22,
                 TComplex& Y21, TComplex& Y11, TComplex& Y12, TComplex& Y22);

// Refers the S-parameters of a two-port measured with the reference resistance R1 (ohms) at
// port 1 and R2 at port 2 to 50 ohms at both ports, in place. A resistance that is not a
// finite positive number leaves the values unchanged (false).
bool RenormalizeTo50Ohm(TComplex& S21, TComplex& S11, TComplex& S12, TComplex& S22, double R1,
                        double R2);

} // namespace core
