// The steps of CorrectTwoPortLanes (calibration/two_port_lanes.h) in kLanes lanes: included
// once for each width by calibration/two_port_lanes.cpp and two_port_lanes_wide.cpp, after
// lane_arithmetic.h with the width set; ZELK_LANE_TARGETS is the function attribute of the
// entry (its compilations for instruction sets).
// No include guard: each file that includes it compiles its own copy.

namespace calibration::lanes {
namespace ZELK_LANE_NAMESPACE {
namespace {

// kLanes consecutive points, first + k .. first + k + kLanes − 1, in the lanes in the order
// 0, h, 1, h + 1, .. (h = kLanes/2): what unpacking two whole vectors of h points each gives.
// Every step works lane by lane, so the order changes no result, and loading and storing take
// two shuffles a value.
struct WholeGroup {
    using Ops = DoubleOps;
    size_t first, k;

    // Lane l of the even parts of lo and hi, l = 0, h, 1, h + 1, ..: element l of lo for an
    // even l, else element l − 1 of hi (odd: the odd parts).
    template <size_t... I>
    ZELK_LANES static LanePair Unpack(const Lanes& lo, const Lanes& hi, std::index_sequence<I...>) {
        return {__builtin_shufflevector(lo, hi, (I % 2 ? kLanes + I - 1 : I)...),
                __builtin_shufflevector(lo, hi, (I % 2 ? kLanes + I : I + 1)...)};
    }
    ZELK_LANES static LanePair Whole(const TComplex* v) {
        Lanes lo, hi;
        std::memcpy(&lo, v, sizeof lo);
        std::memcpy(&hi, v + kLanes / 2, sizeof hi);
        return Unpack(lo, hi, std::make_index_sequence<kLanes>{});
    }
    // Array v at the points (0 for no array); a block's own array (its thru standards).
    ZELK_LANES LanePair Load(const TComplex* v) const {
        return v ? Whole(v + first + k) : LanePair{};
    }
    ZELK_LANES LanePair LoadLocal(const TComplex* v) const { return Whole(v + k); }
    ZELK_LANES void Store(const LanePair& x, TComplex* v) const {
        // The same unpacking turns the lanes back into points.
        const LanePair y = Unpack(x.Re, x.Im, std::make_index_sequence<kLanes>{});
        std::memcpy(static_cast<void*>(v + first + k), &y.Re, sizeof y.Re);
        std::memcpy(static_cast<void*>(v + first + k + kLanes / 2), &y.Im, sizeof y.Im);
    }
    ZELK_LANES void Accept(const bool ok[kLanes], bool* accepted) const {
        for (int l = 0; l < kLanes; ++l)
            accepted[k + (l % 2 ? kLanes / 2 + l / 2 : l / 2)] = ok[l];
    }
};

// The points first + at(0) .. first + at(kLanes − 1) of a block, repeats allowed.
template <class At> struct PickedPoints {
    using Ops = DoubleOps;
    size_t first;
    At at;

    ZELK_LANES LanePair Load(const TComplex* v) const { return LoadLanes(v, first, at); }
    ZELK_LANES LanePair LoadLocal(const TComplex* v) const { return LoadLanes(v, 0, at); }
    ZELK_LANES void Store(const LanePair& x, TComplex* v) const { StoreLanes(x, v, first, at); }
    ZELK_LANES void Accept(const bool ok[kLanes], bool* accepted) const {
        for (int l = 0; l < kLanes; ++l)
            accepted[at(l)] = ok[l];
    }
};

// Two groups of four consecutive points, first + k .. first + k + 7, side by side.
struct TwinGroup {
    WholeGroup x, y;

    using Ops = Twin<DoubleOps>;
    ZELK_LANES Ops::Value Load(const TComplex* v) const { return {x.Load(v), y.Load(v)}; }
    ZELK_LANES Ops::Value LoadLocal(const TComplex* v) const {
        return {x.LoadLocal(v), y.LoadLocal(v)};
    }
    ZELK_LANES void Store(const Ops::Value& v, TComplex* out) const {
        x.Store(v.x, out);
        y.Store(v.y, out);
    }
    ZELK_LANES void Accept(const bool ok[2 * kLanes], bool* accepted) const {
        x.Accept(ok, accepted);
        y.Accept(ok + kLanes, accepted);
    }
};

// The inputs of the points of a group of the arrays, both paths side by side (x forward,
// y reverse), loaded where the steps ask for them; Ts and Rs hold the thru standards of the
// block.
template <class Group> struct PathInputs {
    using Value = typename Twin<typename Group::Ops>::Value;
    const TwoPortArrays& a;
    const Group& g;
    const TComplex *Ts, *Rs;

    ZELK_LANES Value Both(const TComplex* const (&v)[2]) const {
        return {g.Load(v[0]), g.Load(v[1])};
    }
    ZELK_LANES Value A() const { return Both(a.A); }
    ZELK_LANES Value B() const { return Both(a.B); }
    ZELK_LANES Value C() const { return Both(a.C); }
    ZELK_LANES Value Thru() const { return Both(a.Thru); }
    ZELK_LANES Value Match() const { return Both(a.Match); }
    ZELK_LANES Value Iso() const { return Both(a.Iso); }
    ZELK_LANES Value Trans() const { return {g.Load(a.Raw[0]), g.Load(a.Raw[2])}; }
    ZELK_LANES Value Refl() const { return {g.Load(a.Raw[1]), g.Load(a.Raw[3])}; }
    ZELK_LANES Value T() const { return {g.LoadLocal(Ts), g.LoadLocal(Ts)}; }
    ZELK_LANES Value R() const { return {g.LoadLocal(Rs), g.LoadLocal(Rs)}; }
};

// The double steps for the points of group g of the block at `first`; T and R hold the
// block's thru standards (not read for an ideal thru; R not for one without reflection, whose
// R is 0); accepted[point in block] tells whether a point's results are taken (as far as
// DoubleOps sees).
//
// The steps of the extended routines, brought over one common denominator. For each path,
// with its terms A, B, C, raw reflection M, thru match Mt, measured thru Th and transmission
// X (isolation taken off), and the thru standard (T, R):
//   P = B − A·C,  Q = 1 − A·Mt,  N1 = B·(1 − A·M),  Na = B·(B·M − C),
//   Fe = (T² − R²)·Q + R·(B·Mt − C),  Ee = B·Mt − C − R·Q,  G = Th·T
// (the ideal thru: Fe = Q, Ee = B·Mt − C, G = Th). The steps' normalised reflection is Na/P,
// 1 + source match·that is N1/P, the load match Ee/Fe and the normalised transmission
// X·B·Fe/(G·P). With D = N1f·N1r·Gf·Gr − (Eef·Xf·Bf)·(Eer·Xr·Br):
//   S11 = (Naf·N1r·Gf·Gr − Eef·Xf·Bf·Xr·Br·Fer) / D,  S22 the same with f and r swapped,
//   S21 = Xf·Bf·Gr·(N1r·Fef − Nar·Eef) / D,          S12 the same with f and r swapped:
// one division where the steps take eleven.
// The steps divide by B, P, Q, Th, Fe/Q, P/(B·Q) (ideal thru) or (B·Fe + A·Ee)/(B·Fe),
// T²·P/(B·Fe) and D/(Pf·Pr·Gf·Gr). Where B, P, Q, Th, G, Fe, B·Fe + A·Ee and D all lie within
// DoubleOps::kGuard of 1 in |x|² (for a thru without reflection T in place of G and Fe, which
// then lie within its square), each of those stays within 1e±175, clear of the divisors that
// the complex routines treat specially, and the result is theirs up to rounding; a point with
// any of them outside is left to the extended routines.
template <bool kIdealThru, bool kNoReflection, class Group>
ZELK_LANES inline void CorrectLanesDouble(const TwoPortArrays& a, const Group& g, const TComplex* T,
                                          const TComplex* R, bool* accepted) {
    using Ops = typename Group::Ops;
    using V = typename Ops::Value;
    using W = typename Twin<Ops>::Value; // forward (x) and reverse (y) path side by side
    Twin<Ops> o;
    const PathInputs<Group> in{a, g, T, R};
    auto swapped = [](const W& v) { return W{v.y, v.x}; };
    const W one = o.One();
    const W A = in.A(), B = in.B(), C = in.C(), Mt = in.Match();
    const W P = o.Sub(B, o.Mul(A, C));
    const W Q = o.Sub(one, o.Mul(A, Mt));
    const W Ne = o.Sub(o.Mul(B, Mt), C);
    const W Th = in.Thru();
    o.Guard(B);
    o.Guard(P);
    o.Guard(Q);
    o.Guard(Th);
    W Fe = Q, Ee = Ne, G = Th;
    if constexpr (!kIdealThru) {
        const W Ts = in.T();
        if constexpr (kNoReflection) {
            // With T within the guard, G = Th·T and Fe = T²·Q are within its square.
            const V K = Ops::Mul(Ts.x, Ts.x);
            Fe = o.Mul(W{K, K}, Q);
            G = o.Mul(Th, Ts);
            o.GuardFirst(Ts);
        } else {
            const W Rs = in.R();
            const V K = Ops::Sub(Ops::Mul(Ts.x, Ts.x), Ops::Mul(Rs.x, Rs.x));
            Fe = o.Add(o.Mul(W{K, K}, Q), o.Mul(Rs, Ne));
            Ee = o.Sub(Ne, o.Mul(Rs, Q));
            G = o.Mul(Th, Ts);
            o.Guard(G);
            o.Guard(Fe);
        }
        o.Guard(o.Add(o.Mul(B, Fe), o.Mul(A, Ee)));
    }
    const W M = in.Refl();
    const W N1 = o.Mul(B, o.Sub(one, o.Mul(A, M)));
    const W Na = o.Mul(B, o.Sub(o.Mul(B, M), C));
    const W XB = o.Mul(o.Sub(in.Trans(), in.Iso()), B);
    const W U = o.Mul(Ee, XB);
    const V GG = Ops::Mul(G.x, G.y);
    const W N1GG = o.Mul(N1, W{GG, GG});
    // S11 (x) and S22 (y); S21 (x) and S12 (y).
    const W Refl = o.Sub(o.Mul(Na, swapped(N1GG)), o.Mul(U, swapped(o.Mul(XB, Fe))));
    const W Trans =
        o.Mul(o.Mul(XB, swapped(G)), o.Sub(o.Mul(swapped(N1), Fe), o.Mul(swapped(Na), Ee)));
    Ops p = o.Merged();
    const V D = Ops::Sub(Ops::Mul(N1.x, N1GG.y), Ops::Mul(U.x, U.y));
    p.Guard(D);
    const V inverse = Ops::Reciprocal(D);
    V S[4] = {Ops::Mul(Trans.x, inverse), Ops::Mul(Refl.x, inverse), Ops::Mul(Trans.y, inverse),
              Ops::Mul(Refl.y, inverse)};
    bool ok[Ops::kPoints];
    p.Accepted(S, ok);
    for (int s = 0; s < 4; ++s)
        g.Store(S[s], a.Out[s]);
    g.Accept(ok, accepted);
}

template <class Group>
ZELK_LANES inline void CorrectLanesDouble(const TwoPortArrays& a, const Group& g, bool idealThru,
                                          const TComplex* T, const TComplex* R, bool* accepted) {
    if (idealThru)
        CorrectLanesDouble<true, true>(a, g, T, R, accepted);
    else if (R == nullptr)
        CorrectLanesDouble<false, true>(a, g, T, R, accepted);
    else
        CorrectLanesDouble<false, false>(a, g, T, R, accepted);
}

} // namespace

// The double steps for `count` points from `first` (at most kBlockPoints), T and R holding
// their thru standards, R null when every R is 0 and both null when every thru standard is
// ideal.
ZELK_LANE_TARGETS void CorrectTwoPortBlock(const TwoPortArrays& a, size_t first, size_t count,
                                           const TComplex* T, const TComplex* R, bool* accepted) {
    // The ideal thru standards of the block, counted in one pass: mostly all of them or none.
    size_t idealCount = count;
    if (T != nullptr && R == nullptr) {
        idealCount = 0;
        for (size_t p = 0; p < count; ++p)
            idealCount += calibration::IsIdealThru(T[p], TComplex{0, 0});
    } else if (T != nullptr) {
        idealCount = 0;
        for (size_t p = 0; p < count; ++p)
            idealCount += calibration::IsIdealThru(T[p], R[p]);
    }
    const bool allIdeal = idealCount == count, noneIdeal = idealCount == 0;
    auto idealAt = [T, R, allIdeal, noneIdeal](size_t p) {
        return allIdeal ||
               (!noneIdeal && calibration::IsIdealThru(T[p], R ? R[p] : TComplex{0, 0}));
    };
    // Whether the points from .. to − 1 all have an ideal thru standard or all another one.
    auto sameThru = [&idealAt, allIdeal, noneIdeal](size_t from, size_t to) {
        bool same = true;
        for (size_t p = from + 1; p < to && !allIdeal && !noneIdeal; ++p)
            same = same && idealAt(p) == idealAt(from);
        return same;
    };
    for (size_t k = 0; k < count; k += kLanes) {
        // In four lanes, eight points at a time where they share the kind of thru standard
        // (two groups side by side give the processor independent work; eight lanes have it).
        if (kLanes == 4 && k + 2 * kLanes <= count && sameThru(k, k + 2 * kLanes)) {
            const TwinGroup g{{first, k}, {first, k + kLanes}};
            CorrectLanesDouble(a, g, idealAt(k), T, R, accepted);
            k += kLanes;
            continue;
        }
        const size_t end = std::min(k + kLanes, count);
        const bool ideal = idealAt(k);
        const bool same = sameThru(k, end);
        if (same && end == k + kLanes) {
            CorrectLanesDouble(a, WholeGroup{first, k}, ideal, T, R, accepted);
        } else if (same) {
            // A last group short of points repeats its last point.
            const size_t last = count - 1;
            auto at = [k, last](int l) { return std::min(k + static_cast<size_t>(l), last); };
            CorrectLanesDouble(a, PickedPoints<decltype(at)>{first, at}, ideal, T, R, accepted);
        } else {
            // Ideal and other thru standards mixed: each point on its own, in every lane.
            for (size_t p = k; p < end; ++p) {
                auto at = [p](int) { return p; };
                CorrectLanesDouble(a, PickedPoints<decltype(at)>{first, at}, idealAt(p), T, R,
                                   accepted);
            }
        }
    }
}

} // namespace ZELK_LANE_NAMESPACE
} // namespace calibration::lanes
