/* The post-processing probe's record, shared by the probe library and the tests that read it
 * (through dlsym on the loaded probe). */
#ifndef ZELK_POST_PROCESS_PROBE_H
#define ZELK_POST_PROCESS_PROBE_H

#include <stdint.h>

#define PROBE_MAX_CALLS 64    /* calls whose arguments are kept (all are counted) */
#define PROBE_MAX_VALUES 2048 /* frequencies and complex values kept per call */
#define PROBE_MAX_EVENTS 4096

/* One "_Process" call as the library saw it. */
typedef struct ProbeCall {
    int32_t sweepType;
    int32_t nPoints;
    int32_t mode;
    double timeStamp;
    double temperature;
    int32_t nFreq; /* frequencies kept: nPoints for sweep type 3, else 2 */
    double freq[PROBE_MAX_VALUES];
    int32_t nData; /* complex values kept: nPoints, or 4 nPoints for mode 5 and more */
    double data[2 * PROBE_MAX_VALUES];
} ProbeCall;

/* The entries the tests resolve. Events: 'I' _Init, 'P' a call entered, 'p' a call returned,
 * 'C' _Close. */
typedef void ProbeResetFn(void);
typedef void ProbeSetDelayFn(int32_t milliseconds);
typedef int32_t ProbeCountFn(void);
typedef const ProbeCall* ProbeCallFn(int32_t index);
typedef const char* ProbeEventsFn(void);

#ifdef __cplusplus
#include <dlfcn.h>

#include <string>

/* The record of the probe as the post-processing binder loaded it: a handle of the test's own
 * keeps the probe (and its record) in memory after the binder released it. */
class ProbeRecord {
public:
    static std::string Path(const char* kind) {
        return std::string(ZELK_BUILD_DIR) + "/fakes/" + kind + "/probe.so";
    }
    // The probe of that path must be loaded already (by the binder).
    explicit ProbeRecord(const std::string& path)
        : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
    ~ProbeRecord() {
        if (handle_) dlclose(handle_);
    }
    ProbeRecord(const ProbeRecord&) = delete;
    ProbeRecord& operator=(const ProbeRecord&) = delete;

    bool Open() const { return handle_ != nullptr; }
    void Reset(int delayMs) {
        Fn<ProbeResetFn>("probe_reset")();
        Fn<ProbeSetDelayFn>("probe_set_delay")(delayMs);
    }
    int Calls() { return Fn<ProbeCountFn>("probe_calls")(); }
    const ProbeCall* Call(int index) { return Fn<ProbeCallFn>("probe_call")(index); }
    std::string Events() { return Fn<ProbeEventsFn>("probe_events")(); }
    int MaxActive() { return Fn<ProbeCountFn>("probe_max_active")(); }
    int ActiveAtClose() { return Fn<ProbeCountFn>("probe_active_at_close")(); }

private:
    template <class F> F* Fn(const char* name) {
        return reinterpret_cast<F*>(dlsym(handle_, name));
    }
    void* handle_;
};
#endif

#endif
