#pragma once
// An in-process wave input for tests: named devices that record what the test scripts or
// feeds, and that can refuse the format, fail a buffer operation or drop data.

#include "platform/wave_input.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct FakeWaveDeviceSpec {
    std::string Name;
    bool RefuseFormat = false; // query and open answer kWaveErrNotSupported
    bool FailOpen = false;     // the query passes, the open fails
    int FailPrepareAt = -1;    // the n-th prepare (0-based) of an open fails
    int FailAddAt = -1;        // the n-th queuing fails
    bool FailStart = false;    // the start command fails
    int FailUnprepareAt = -1;  // the n-th unprepare fails
    int FailCode = kWaveErrInvalid;
};

// One step of a device's script: recorded data, or (Data empty) DropBytes of lost data.
struct FakeWaveItem {
    std::vector<uint8_t> Data;
    size_t DropBytes = 0;
};

class FakeWaveInDevice;

class FakeWaveInput : public WaveInput {
public:
    explicit FakeWaveInput(std::vector<FakeWaveDeviceSpec> devices);
    ~FakeWaveInput() override;

    std::vector<std::string> DeviceNames() override;
    int QueryFormat(int device, const WaveFormat& format) override;
    int Open(int device, const WaveFormat& format, ThreadMessageQueue* notify,
             std::unique_ptr<WaveInDevice>& out) override;

    // Items that the device records once it runs, each as soon as a buffer is queued.
    void Script(int device, std::vector<FakeWaveItem> items);
    // Records data at once (lost where no buffer is queued); False when the device is not
    // open.
    bool Feed(int device, const std::vector<uint8_t>& data);

    int Opens(int device) const;             // successful opens so far
    bool IsOpen(int device) const;           // open and not closed
    WaveFormat LastFormat(int device) const; // of the last open attempt
    size_t ScriptLeft(int device) const;
    // Buffer addresses in the order the device got them queued, over all its opens.
    std::vector<const uint8_t*> QueuedData(int device) const;

    // While held, every open waits (the device is slow to come up).
    void HoldOpens(bool hold);

private:
    friend class FakeWaveInDevice;
    struct Device {
        FakeWaveDeviceSpec Spec;
        std::deque<FakeWaveItem> Script;
        FakeWaveInDevice* Open = nullptr;
        int Opens = 0;
        WaveFormat Format;
        std::vector<const uint8_t*> Queued;
    };
    bool NextItem(int device, FakeWaveItem& item);
    void Closed(int device, FakeWaveInDevice* d);
    void Added(int device, const uint8_t* data);

    mutable std::mutex mutex_;
    std::vector<Device> devices_;
    std::condition_variable released_;
    bool hold_ = false;
};

} // namespace platform
