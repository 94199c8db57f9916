/*
 * Plays sound input for tests, with no hardware and no thread of its own. A FakeWaveInput keeps
 * one Device record per spec, and Open hands the caller a FakeWaveInDevice while keeping a plain
 * pointer to it until it is closed. Scripted items leave through NextItem once the device runs and
 * has a buffer, while Feed pushes its bytes in at once. The records are guarded by mutex_, which
 * is not recursive, so code that holds it must not call a method that locks it.
 */
#include "platform/wave_input_fake.h"

namespace platform {

class FakeWaveInDevice : public WaveInDevice {
public:
    FakeWaveInDevice(FakeWaveInput* owner, int device, const FakeWaveDeviceSpec& spec,
                     ThreadMessageQueue* notify)
        : WaveInDevice(notify), owner_(owner), device_(device), spec_(spec) {}
    ~FakeWaveInDevice() override { Close(); }

    int PrepareHeader(WaveHeader& h) override {
        // The counter goes up with each call, failed or not, and starts at 0 for each open. With
        // FailPrepareAt 2 the first two calls pass this test, the third fails and the fourth
        // passes again; -1 matches no call.
        if (prepares_++ == spec_.FailPrepareAt) return spec_.FailCode;
        return WaveInDevice::PrepareHeader(h);
    }
    int UnprepareHeader(WaveHeader& h) override {
        if (unprepares_++ == spec_.FailUnprepareAt) return spec_.FailCode;
        return WaveInDevice::UnprepareHeader(h);
    }
    int AddBuffer(WaveHeader& h) override {
        if (adds_++ == spec_.FailAddAt) return spec_.FailCode;
        const int rc = WaveInDevice::AddBuffer(h);
        // Noted before Pump runs, so the address is already in QueuedData when an item is
        // recorded.
        if (rc == 0 && owner_) owner_->Added(device_, h.Data);
        if (rc == 0) Pump();
        return rc;
    }
    int Start() override {
        if (spec_.FailStart) return spec_.FailCode;
        const int rc = WaveInDevice::Start();
        // Buffers may have been queued before the start, when Pump found the device not recording,
        // so the script is tried again here.
        if (rc == 0) Pump();
        return rc;
    }
    void Close() override {
        WaveInDevice::Close();
        // owner_ is dropped after the first close, so the Close in the destructor does not report
        // a second time.
        if (owner_) owner_->Closed(device_, this);
        owner_ = nullptr;
    }

    // Must not go through Pump: Feed holds mutex_ during this call, and NextItem would lock it
    // again.
    void Record(const std::vector<uint8_t>& data) { Deliver(data.data(), data.size()); }

private:
    // Records scripted items while buffers are queued for them.
    void Pump() {
        // The buffer check comes before NextItem because that call removes the item; without a
        // buffer the item stays in the script for a later AddBuffer.
        while (owner_ && Recording() && QueuedBuffers() > 0) {
            FakeWaveItem item;
            if (!owner_->NextItem(device_, item)) return;
            if (item.Data.empty())
                Lost(item.DropBytes);
            else
                Deliver(item.Data.data(), item.Data.size());
        }
    }

    FakeWaveInput* owner_;
    int device_;
    FakeWaveDeviceSpec spec_;
    int prepares_ = 0, unprepares_ = 0, adds_ = 0;
};

FakeWaveInput::FakeWaveInput(std::vector<FakeWaveDeviceSpec> devices) {
    for (auto& spec : devices)
        devices_.push_back(Device{std::move(spec), {}, nullptr, 0, {}, {}});
}

FakeWaveInput::~FakeWaveInput() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& d : devices_)
        d.Open = nullptr;
}

std::vector<std::string> FakeWaveInput::DeviceNames() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    for (auto& d : devices_)
        names.push_back(d.Spec.Name);
    return names;
}

int FakeWaveInput::QueryFormat(int device, const WaveFormat& format) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The index is checked first, so an unknown device answers kWaveErrNoEntity whatever the
    // format is.
    if (device < 0 || static_cast<size_t>(device) >= devices_.size()) return kWaveErrNoEntity;
    const bool width = format.BitsPerSample == 8 || format.BitsPerSample == 16 ||
                       format.BitsPerSample == 24 || format.BitsPerSample == 32;
    if (devices_[static_cast<size_t>(device)].Spec.RefuseFormat || !width || format.Channels < 1 ||
        format.SamplesPerSec < 1)
        return kWaveErrNotSupported;
    return 0;
}

int FakeWaveInput::Open(int device, const WaveFormat& format, ThreadMessageQueue* notify,
                        std::unique_ptr<WaveInDevice>& out) {
    out.reset();
    // QueryFormat locks mutex_ itself, so it has to run before the lock below is taken. A refused
    // format is still kept for LastFormat, and the refusal does not wait for HoldOpens.
    if (const int rc = QueryFormat(device, format); rc != 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (device >= 0 && static_cast<size_t>(device) < devices_.size())
            devices_[static_cast<size_t>(device)].Format = format;
        return rc;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives up mutex_ while it sleeps, so HoldOpens can get in to end it.
    released_.wait(lock, [this] { return !hold_; });
    Device& d = devices_[static_cast<size_t>(device)];
    d.Format = format;
    if (d.Spec.FailOpen || !notify) return kWaveErrBadState;
    auto opened = std::make_unique<FakeWaveInDevice>(this, device, d.Spec, notify);
    d.Open = opened.get();
    ++d.Opens;
    out = std::move(opened);
    return 0;
}

void FakeWaveInput::Script(int device, std::vector<FakeWaveItem> items) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& script = devices_.at(static_cast<size_t>(device)).Script;
    for (auto& item : items)
        script.push_back(std::move(item));
}

bool FakeWaveInput::Feed(int device, const std::vector<uint8_t>& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    // at() throws std::out_of_range for a bad index, also for -1, which the cast turns into a huge
    // number.
    FakeWaveInDevice* d = devices_.at(static_cast<size_t>(device)).Open;
    if (!d) return false;
    d->Record(data);
    return true;
}

int FakeWaveInput::Opens(int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_.at(static_cast<size_t>(device)).Opens;
}

bool FakeWaveInput::IsOpen(int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_.at(static_cast<size_t>(device)).Open != nullptr;
}

WaveFormat FakeWaveInput::LastFormat(int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_.at(static_cast<size_t>(device)).Format;
}

size_t FakeWaveInput::ScriptLeft(int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_.at(static_cast<size_t>(device)).Script.size();
}

bool FakeWaveInput::NextItem(int device, FakeWaveItem& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& script = devices_.at(static_cast<size_t>(device)).Script;
    if (script.empty()) return false;
    item = std::move(script.front());
    script.pop_front();
    return true;
}

std::vector<const uint8_t*> FakeWaveInput::QueuedData(int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_.at(static_cast<size_t>(device)).Queued;
}

void FakeWaveInput::HoldOpens(bool hold) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = hold;
    }
    released_.notify_all();
}

void FakeWaveInput::Added(int device, const uint8_t* data) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.at(static_cast<size_t>(device)).Queued.push_back(data);
}

void FakeWaveInput::Closed(int device, FakeWaveInDevice* d) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = devices_.at(static_cast<size_t>(device)).Open;
    // A newer open of the same device may have taken the slot, and the late close of an older one
    // must not clear it.
    if (slot == d) slot = nullptr;
}

} // namespace platform
