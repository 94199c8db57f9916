#include "core/numeric_data.h"

#include "core/rounding.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace core {

namespace {

using LD = long double;

constexpr LD kPiL = std::numbers::pi_v<long double>;
constexpr double kEps = std::numeric_limits<double>::epsilon();

} // namespace

// ---- interpolation ----------------------------------------------------------------------

void InterpolateComplex(TComplex A, TComplex B, TComplex& R, double X0, double X1, double X) {
    R = A;
    if (X1 == X0) return;
    const double t = (X - X0) / (X1 - X0);
    TComplex d;
    CSub(B, A, d);
    CScale(d, d, t);
    CAdd(A, d, R);
}

void InterpolateComplexPolar(TComplex A, TComplex B, TComplex& R, double X0, double X1, double X) {
    R = A;
    if (X1 == X0) return;
    const double t = (X - X0) / (X1 - X0);
    const double magA = CAbs(A);
    const double m = magA + t * (CAbs(B) - magA);
    const double argA = CArg(A);
    LD d = static_cast<LD>(CArg(B)) - argA;
    if (d < -kPiL) d += 2 * kPiL;
    if (d > kPiL) d -= 2 * kPiL;
    CPolar(R, m, static_cast<double>(argA + t * d));
}

// ---- Hilbert transform ------------------------------------------------------------------

namespace {

// Frequencies off their ideal grid point by no more than this share of the local step (or by
// the rounding of the frequencies themselves) count as on the grid.
constexpr double kGridTolerance = 1e-10;
// Below this many segments the direct sum is as fast as the convolution.
constexpr size_t kMinFastSegments = 64;
// Rows of the direct sum per thread at least.
constexpr size_t kRowsPerThread = 128;
constexpr unsigned kMaxThreads = 8;

bool AllFinite(std::span<const double> v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

bool OnGrid(double f, LD ideal, LD step, LD magnitude) {
    const LD tol = std::max(kGridTolerance * std::fabs(step), 8 * kEps * magnitude);
    return std::fabs(static_cast<LD>(f) - ideal) <= tol;
}

bool IsLinear(std::span<const double> F) {
    const size_t n = F.size() - 1;
    const LD f0 = F[0];
    const LD step = (static_cast<LD>(F[n]) - f0) / static_cast<LD>(n);
    if (step == 0) return false;
    const LD magnitude = std::max(std::fabs(f0), std::fabs(static_cast<LD>(F[n])));
    for (size_t k = 0; k <= n; ++k)
        if (!OnGrid(F[k], f0 + static_cast<LD>(k) * step, step, magnitude)) return false;
    return true;
}

bool IsLogarithmic(std::span<const double> F) {
    const size_t n = F.size() - 1;
    if (!(F[0] > 0 && F[n] > 0)) return false;
    const double f0 = F[0];
    const double lr = static_cast<double>(std::log(static_cast<LD>(F[n]) / f0) / n);
    if (lr == 0) return false;
    const double rm1 = std::expm1(lr);
    for (size_t k = 0; k <= n; ++k) {
        const double ideal = f0 * std::exp(static_cast<double>(k) * lr);
        if (!OnGrid(F[k], ideal, ideal * rm1, ideal)) return false;
    }
    return true;
}

// ln|a/b| for a − b = step: log1p(step/b) when a and b have the same sign (accurate for
// a/b near 1), else the plain logarithm. A zero a or b gives a non-finite value.
inline double Kernel(double a, double b, double step) {
    if ((a > 0 && b > 0) || (a < 0 && b < 0)) return std::log1p(step / b);
    return std::log(std::fabs(a / b));
}

// The trace split into its parts, with the segment slopes.
struct SplitTrace {
    std::vector<double> Re, Im;   // Y[0..n]
    std::vector<double> DRe, DIm; // Y[k+1] − Y[k], k = 0..n−1
    explicit SplitTrace(std::span<const TComplex> data) {
        const size_t N = data.size();
        Re.resize(N);
        Im.resize(N);
        for (size_t k = 0; k < N; ++k) {
            Re[k] = data[k].Re;
            Im[k] = data[k].Im;
        }
        DRe.resize(N - 1);
        DIm.resize(N - 1);
        for (size_t k = 0; k + 1 < N; ++k) {
            DRe[k] = Re[k + 1] - Re[k];
            DIm[k] = Im[k + 1] - Im[k];
        }
    }
};

// Out[i] from the two Hilbert sums at midpoint i (the real part's and the imaginary part's)
// and the trace's end values.
inline TComplex Finish(LD sumRe, LD sumIm, TComplex y0, TComplex yn) {
    const LD endRe = static_cast<LD>(y0.Re) - yn.Re;
    const LD endIm = static_cast<LD>(y0.Im) - yn.Im;
    return {static_cast<double>((sumIm + endIm) / kPiL),
            static_cast<double>(-(sumRe + endRe) / kPiL)};
}

// Rows [first, last) of the direct sum.
void DirectRows(std::span<const double> F, const std::vector<double>& step, const SplitTrace& y,
                size_t first, size_t last, TComplex* out) {
    const size_t n = F.size() - 1;
    for (size_t i = first; i < last; ++i) {
        const double fi = F[i], fi1 = F[i + 1];
        // E − F[k], formed from differences so that it keeps its precision near E.
        double a = ((fi - F[0]) + (fi1 - F[0])) * 0.5;
        LD sumRe = 0, sumIm = 0;
        for (size_t k = 0; k < n; ++k) {
            const double b = ((fi - F[k + 1]) + (fi1 - F[k + 1])) * 0.5;
            const double K = Kernel(a, b, step[k]);
            const double t = a / step[k]; // (E − F[k]) / (F[k+1] − F[k])
            sumRe += K * (y.Re[k] + y.DRe[k] * t);
            sumIm += K * (y.Im[k] + y.DIm[k] * t);
            a = b;
        }
        out[i] = Finish(sumRe, sumIm, {y.Re[0], y.Im[0]}, {y.Re[n], y.Im[n]});
    }
}

void DirectSum(std::span<const double> F, const SplitTrace& y, TComplex* out) {
    const size_t n = F.size() - 1;
    std::vector<double> step(n);
    for (size_t k = 0; k < n; ++k)
        step[k] = F[k + 1] - F[k];
    const unsigned hw = std::max(1u, std::min(std::thread::hardware_concurrency(), kMaxThreads));
    const size_t threads = std::max<size_t>(1, std::min<size_t>(hw, n / kRowsPerThread));
    const size_t chunk = (n + threads - 1) / threads;
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) {
        const size_t first = t * chunk, last = std::min(n, first + chunk);
        if (first >= last) continue;
        try {
            pool.emplace_back(DirectRows, F, std::cref(step), std::cref(y), first, last, out);
        } catch (const std::system_error&) {
            DirectRows(F, step, y, first, last, out); // no thread to be had: here
        }
    }
    DirectRows(F, step, y, 0, std::min(n, chunk), out);
    for (std::thread& t : pool)
        t.join();
}

// The kernels of grids whose terms depend only on d = i − k. In units of the local scale,
// A(d) = E[i] − F[k], B(d) = E[i] − F[k+1] and Step = F[k+1] − F[k]; each generator yields
// K(d) = ln|A/B| and the slope term K2(d) = K·A/Step for d = −n, −n + 1, ... in turn.
struct KernelValue {
    double K, K2;
};

// Linear grid: A = d + 1/2, B = d − 1/2, Step = 1.
class LinearKernel {
public:
    explicit LinearKernel(size_t n) : d_(-static_cast<double>(n)) {}
    KernelValue Next() {
        const double a = d_ + 0.5, b = d_ - 0.5;
        d_ += 1;
        const double k = Kernel(a, b, 1.0);
        return {k, k * a};
    }

private:
    double d_;
};

// Logarithmic grid F[k] = F[0]·r^k: divided by F[k], A(d) = ((r^d − 1) + (r^(d+1) − 1))/2,
// B(d) = r·A(d − 1), Step = r − 1; the powers minus 1 by expm1 keep the small differences
// exact.
class LogarithmicKernel {
public:
    explicit LogarithmicKernel(std::span<const double> F)
        : lr_(static_cast<double>(std::log(static_cast<LD>(F.back()) / F.front()) /
                                  static_cast<LD>(F.size() - 1))),
          r_(std::exp(lr_)), step_(std::expm1(lr_)), d_(-static_cast<double>(F.size() - 1)),
          em1_(Em1(d_ - 1)), e0_(Em1(d_)), e1_(Em1(d_ + 1)) {}
    KernelValue Next() {
        const double a = (e0_ + e1_) * 0.5, b = r_ * (em1_ + e0_) * 0.5;
        d_ += 1;
        em1_ = e0_;
        e0_ = e1_;
        e1_ = Em1(d_ + 1);
        const double k = Kernel(a, b, step_);
        return {k, k * (a / step_)};
    }

private:
    double Em1(double j) const { return std::expm1(j * lr_); } // r^j − 1
    double lr_, r_, step_;
    double d_;
    double em1_, e0_, e1_;
};

// The next FFT length at or above m whose only prime factors are 2, 3, 5 and 7.
size_t FftLength(size_t m) {
    for (;; ++m) {
        size_t v = m;
        for (size_t p : {2u, 3u, 5u, 7u})
            while (v % p == 0)
                v /= p;
        if (v == 1) return m;
    }
}

struct FftwFree {
    void operator()(fftw_complex* p) const { fftw_free(p); }
};
using FftwBuffer = std::unique_ptr<fftw_complex[], FftwFree>;

FftwBuffer FftwZeros(size_t m) {
    FftwBuffer b(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * m)));
    if (!b) throw std::bad_alloc();
    std::fill_n(&b[0][0], 2 * m, 0.0);
    return b;
}

// One plan of each direction for buffers of length m (fftw_malloc aligns them alike).
class FftPlans {
public:
    FftPlans(size_t m, fftw_complex* a, fftw_complex* b)
        : forward_(fftw_plan_dft_1d(static_cast<int>(m), a, a, FFTW_FORWARD, FFTW_ESTIMATE)),
          backward_(fftw_plan_dft_1d(static_cast<int>(m), b, b, FFTW_BACKWARD, FFTW_ESTIMATE)) {
        if (!forward_ || !backward_) throw std::bad_alloc();
    }
    ~FftPlans() {
        if (forward_) fftw_destroy_plan(forward_);
        if (backward_) fftw_destroy_plan(backward_);
    }
    FftPlans(const FftPlans&) = delete;
    FftPlans& operator=(const FftPlans&) = delete;
    void Forward(fftw_complex* data) const { fftw_execute_dft(forward_, data, data); }
    void Backward(fftw_complex* data) const { fftw_execute_dft(backward_, data, data); }

private:
    fftw_plan forward_, backward_;
};

// The sums on a grid of index-dependent terms as one convolution. With D[k] = Y[k+1] − Y[k]
//   Σ_k<n K(i−k)·(Y[k] + K2/K·D[k]) = Σ_k≤n H(i−k)·Y[k] − K2(i+1)·Y[0] − (K − K2)(i−n)·Y[n]
// where H(d) = K(d) − K2(d) + K2(d+1); real and imaginary part go through one complex FFT.
template <class Generator>
void ConvolutionSum(Generator kernel, std::span<const TComplex> y, TComplex* out) {
    const size_t n = y.size() - 1;
    const size_t m = FftLength(2 * n);
    FftwBuffer h = FftwZeros(m), v = FftwZeros(m);
    const FftPlans plans(m, h.get(), v.get()); // planned before the buffers are filled
    // out[i] holds the two end corrections until it gets its value: Re K2(i+1), Im (K−K2)(i−n).
    KernelValue at = kernel.Next(); // d = −n
    for (size_t j = 0; j < 2 * n; ++j) {
        const KernelValue next = kernel.Next(); // d + 1
        const ptrdiff_t d = static_cast<ptrdiff_t>(j) - static_cast<ptrdiff_t>(n);
        h[d >= 0 ? size_t(d) : m - size_t(-d)][0] = at.K - at.K2 + next.K2;
        if (d < 0) out[j].Im = at.K - at.K2;
        if (d >= 0) out[size_t(d)].Re = next.K2;
        at = next;
    }
    for (size_t k = 0; k <= n; ++k) {
        v[k][0] = y[k].Re;
        v[k][1] = y[k].Im;
    }
    plans.Forward(h.get());
    plans.Forward(v.get());
    const double scale = 1.0 / static_cast<double>(m);
    for (size_t j = 0; j < m; ++j) {
        const double re = h[j][0] * v[j][0] - h[j][1] * v[j][1];
        const double im = h[j][0] * v[j][1] + h[j][1] * v[j][0];
        v[j][0] = re * scale;
        v[j][1] = im * scale;
    }
    plans.Backward(v.get());
    const TComplex y0 = y[0], yn = y[n];
    for (size_t i = 0; i < n; ++i) {
        const double first = out[i].Re, last = out[i].Im;
        const LD sumRe = static_cast<LD>(v[i][0]) - first * y0.Re - last * yn.Re;
        const LD sumIm = static_cast<LD>(v[i][1]) - first * y0.Im - last * yn.Im;
        out[i] = Finish(sumRe, sumIm, y0, yn);
    }
}

// The checks both ways share; false refuses the transform.
bool Admissible(std::span<const double> F, std::span<const TComplex> data) {
    if (F.size() < 2 || F.size() != data.size() || !AllFinite(F)) return false;
    for (size_t k = 0; k + 1 < F.size(); ++k)
        if (F[k + 1] == F[k]) return false;
    return true;
}

bool StoreIfFinite(TComplexArray& result, TComplexArray& Out) {
    for (const TComplex& c : result)
        if (!std::isfinite(c.Re) || !std::isfinite(c.Im)) return false;
    Out = std::move(result);
    return true;
}

} // namespace

HilbertGrid ClassifyHilbertGrid(std::span<const double> F) {
    if (F.size() < 2 || !AllFinite(F)) return HilbertGrid::Listed;
    if (IsLinear(F)) return HilbertGrid::Linear;
    if (IsLogarithmic(F)) return HilbertGrid::Logarithmic;
    return HilbertGrid::Listed;
}

bool HilbertTransform(std::span<const double> Freq, std::span<const TComplex> Data,
                      TComplexArray& Out) {
    if (!Admissible(Freq, Data)) return false;
    const size_t n = Freq.size() - 1;
    if (n < kMinFastSegments) return HilbertTransformDirect(Freq, Data, Out);
    TComplexArray result(n);
    switch (ClassifyHilbertGrid(Freq)) {
    case HilbertGrid::Linear:
        ConvolutionSum(LinearKernel(n), Data, result.data());
        break;
    case HilbertGrid::Logarithmic:
        ConvolutionSum(LogarithmicKernel(Freq), Data, result.data());
        break;
    case HilbertGrid::Listed:
        DirectSum(Freq, SplitTrace(Data), result.data());
        break;
    }
    return StoreIfFinite(result, Out);
}

bool HilbertTransformDirect(std::span<const double> Freq, std::span<const TComplex> Data,
                            TComplexArray& Out) {
    if (!Admissible(Freq, Data)) return false;
    const SplitTrace y(Data);
    TComplexArray result(Freq.size() - 1);
    DirectSum(Freq, y, result.data());
    return StoreIfFinite(result, Out);
}

// ---- smoothing ----------------------------------------------------------------------------

bool SmoothTrace(TFloatArray& Data, int DoSmooth) {
    const size_t N = Data.size();
    const int64_t percent = std::min(DoSmooth, 100);
    if (percent <= 0) return false;
    // trunc(N·(percent/100)²), exactly.
    const int64_t w = static_cast<int64_t>(N) * percent * percent / 10000;
    if (w < 2) return false;
    const size_t W = static_cast<size_t>(w), h = W / 2, windows = N - W + 1;
    // Sums within blocks of W points, backward (suffix) and forward (prefix): the window
    // starting at s is the suffix of its block plus the prefix of the next one, so every mean
    // is a plain sum of its W values, without the drift of a running sum. One buffer holds the
    // suffix sums of the window starts and then, slot by slot, the means.
    std::vector<LD> buf(windows);
    LD suffix = 0;
    for (size_t i = N, r = N % W; i-- > 0;) {
        r = r == 0 ? W - 1 : r - 1; // r = i % W; the last point of a block starts a sum
        if (r == W - 1 || i + 1 == N) suffix = 0;
        suffix += Data[i];
        if (i < windows) buf[i] = suffix;
    }
    LD prefix = 0; // over the block of s + W − 1, up to it
    for (size_t j = 0; j + 1 < W; ++j)
        prefix += Data[j];
    for (size_t s = 0, r = 0; s < windows; ++s, r = r + 1 == W ? 0 : r + 1) { // r = s % W
        const size_t j = s + W - 1;
        prefix = (r == 1 ? 0 : prefix) + Data[j]; // j % W == 0 exactly when s % W == 1
        const LD sum = r == 0 ? buf[s] : buf[s] + prefix;
        buf[s] = sum / static_cast<LD>(W);
    }
    for (size_t p = 0; p < N; ++p)
        Data[p] = static_cast<double>(buf[std::min(p < h ? 0 : p - h, windows - 1)]);
    return true;
}

// ---- resampling ---------------------------------------------------------------------------

bool ResampleBlock(std::span<TComplex> Block, int First, int Count) {
    const int64_t n = static_cast<int64_t>(Block.size());
    if (First < 0 || Count < 1 || static_cast<int64_t>(First) + Count > n) return false;
    std::vector<TComplex> list(Block.begin() + First, Block.begin() + First + Count);
    list.push_back(list.back());
    const double denom = static_cast<double>(std::max<int64_t>(n - 1, 1));
    for (int64_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i * (Count - 1)) / denom;
        const size_t k = static_cast<size_t>(SafeTrunc64(x));
        const double t = x - static_cast<double>(k);
        const TComplex a = list[k], b = list[k + 1];
        Block[static_cast<size_t>(i)] = {a.Re + (b.Re - a.Re) * t, a.Im + (b.Im - a.Im) * t};
    }
    return true;
}

} // namespace core
