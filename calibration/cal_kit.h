#pragma once
// The calibration kit: the model that gives the actual reflection of the open, short and load
// standards, the thru standard, and the low-loss capacitor (LLC) standards; with the routines
// that evaluate it for the error-term solution and the correction.
//
// Model 0 is the simple model (delays of open and short, R-C load, thru factor and delay),
// model 1 ideal standards, model 2 arbitrary expressions. The expressions are evaluated by
// a StandardExpressions object that the kit settings plug in (kit().Expressions).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/complex.h"

namespace core {
class CommonSettings;
} // namespace core

namespace calibration {

inline constexpr double kReferenceImpedance = 50.0;
inline constexpr int kThruDelayIndex = 3; // CalExtModelDelay[kThruDelayIndex]: the thru's delay

// One low-loss capacitor standard.
struct T_LLC_Pars {
    std::string Name;
    std::string ESR_Expr; // equivalent series resistance in ohm, may use the variable c
    double C = 0;         // nominal capacitance, F
    double CM = 0;        // capacitance measured by the LLC refinement, F (0 = not yet)
    double delay = 0;     // s
    double fStart = 0;    // recommended range, Hz
    double fStop = 0;
    bool on = false;
};

// Evaluator of the arbitrary model (model 2).
class StandardExpressions {
public:
    virtual ~StandardExpressions() = default;
    // The value of standard n at point i: low byte 1 open, 2 short, 3 load, 4 + j LLC
    // standard j; bit 256 selects an LLC standard's nominal capacitance and delay instead of
    // its measured capacitance and no delay. G stays as passed in when the standard cannot
    // be evaluated.
    virtual void StandardExprValue(int n, int i, core::TComplex& G) = 0;
    // Transmission and reflection of the thru at point i; T and R stay as passed in when
    // the thru cannot be evaluated.
    virtual void ThruExprValue(int i, core::TComplex& T, core::TComplex& R) = 0;
    // ThruExprValue of the points first .. first + count − 1 into T[j] and R[j].
    virtual void ThruExprValues(int first, int count, core::TComplex* T, core::TComplex* R) {
        for (int j = 0; j < count; ++j)
            ThruExprValue(first + j, T[j], R[j]);
    }
};

struct CalKit {
    int CalStandardModel = 1;   // 0 simple, 1 ideal, 2 arbitrary
    bool IdealStandards = true; // CalStandardModel = 1

    // Simple model.
    double DelayOpen = 0;  // s
    double DelayShort = 0; // s
    double R_Load = 50;    // ohm
    double C_Load = 0;     // F
    double CalTThru = 1;   // thru transmission factor (never below 1e-20)
    double CalDelThru = 0; // s

    std::vector<T_LLC_Pars> LLCStandards;

    // Arbitrary model. Index 0..2 = open, short, load (the standards 1..3).
    std::array<std::string, 3> CalExtModelExpr{"1", "-1", "0"};
    std::array<int, 3> CalExtModelType{}; // 0 the expression gives S, 1 Y in S, 2 Z in ohm
    // Delays of open, short, load and (index 3, CalExtModelDelayThru) of the thru, s.
    std::array<double, 4> CalExtModelDelay{};
    std::string CalExtModelThruTrans = "1"; // S21 = S12 of the thru
    std::string CalExtModelThruRef = "0";   // S11 = S22 of the thru

    // Path of the last loaded or saved kit file, and the kit's comment.
    std::string CalStdName;
    std::string CalStdComment;

    // Evaluator of the arbitrary model; null while none is plugged in.
    StandardExpressions* Expressions = nullptr;
};

CalKit& kit();

// Binds the line calibration standards ("NumLLCStandards=" and the "LLC" i keys) of the common
// settings file to k.
void RegisterKitSettings(core::CommonSettings& c, CalKit& k = kit());

// --- Values at one frequency (pure) ---

// Simple-model standards at frequency f (Hz).
core::TComplex SimpleOpenValue(double delayOpen, double f);
core::TComplex SimpleShortValue(double delayShort, double f);
core::TComplex SimpleLoadValue(double rLoad, double cLoad, double f);

// Reflection of the open (n = 1), short (2) or load (3) of the kit at point i with
// frequency f. Model 2 asks the kit's evaluator; G is left unchanged when it cannot answer.
void StandardValue(const CalKit& k, int n, int i, double f, core::TComplex& G);

// Transmission T and reflection R of the thru standard at point i with frequency f. Model 2
// leaves T and R as passed in when no evaluator can answer; callers start from the ideal
// thru.
void ThruValue(const CalKit& k, int i, double f, core::TComplex& T, core::TComplex& R);

// Whether ThruValue gives the ideal thru (T = 1, R = 0) at every point: neither the simple
// nor the arbitrary model.
bool ThruIsIdeal(const CalKit& k);

// ThruValue for routines that need the thru at every point of every sweep (the full
// correction). The simple model's values, whose sine and cosine cost more than all the rest
// of a point's correction, are kept point by point with the frequency they belong to and
// given again while that frequency and the model's thru delay and transmission stay the same
// (bit for bit); other models are asked each time (the arbitrary one keeps its own values).
class KeptThruValues {
public:
    // The thru standards of points first .. first + count − 1 at the frequencies
    // freq[first + j] (0 beyond nfreq), as ThruValue gives them from T = 1, R = 0, valid until
    // the next call: count values of T and of R, R null where every R is 0 (the simple
    // model's).
    struct Run {
        const core::TComplex *T, *R;
    };
    Run Values(const CalKit& k, size_t first, size_t count, const double* freq, size_t nfreq);

private:
    // Whether the kept T of points first .. first + count − 1 belong to the frequencies of
    // freq.
    bool Kept(size_t first, size_t count, const double* freq, size_t nfreq) const;

    double delay_ = 0, transmission_ = 0; // the simple model's thru that t_ belongs to
    // By point: the bits of the frequency T belongs to, and T (all points up to the last
    // asked for: a change of the thru clears them).
    std::vector<uint64_t> f_;
    std::vector<core::TComplex> t_;
    std::vector<core::TComplex> filledT_, filledR_; // other models' values of the last call
};

// Load match of the far port from the reflection G seen through a thru (T, R):
// (G − R) / (T² − R² + R·G).
void DeembedThru(const core::TComplex& T, const core::TComplex& R, const core::TComplex& G,
                 core::TComplex& L);

// Thru factor of the transmission correction for source match a and load match b:
// T·(1 − a·b) / (1 − R·(a + b) + (R² − T²)·a·b); 1 for the ideal thru, T for a = b = 0.
void ThruFactor(const core::TComplex& T, const core::TComplex& R, const core::TComplex& a,
                const core::TComplex& b, core::TComplex& X);

// --- The kit's routines on the shared grid (engine::measurement().Freq) ---

// The arbitrary-model value of standard n at point i (see StandardExpressions).
void StandardExprValue(int n, int i, core::TComplex& G);
void ThruStandardValue(int i, core::TComplex& T, core::TComplex& R);
void DeembedThruMatch(const core::TComplex& G, int i, core::TComplex& L);
void CorrectForThruStandard(const core::TComplex& A, const core::TComplex& B, int i,
                            core::TComplex& X);

} // namespace calibration
