#pragma once
// The Brix model behind the driver, in process: while an instance lives, every port access of
// the Brix driver goes to its model, stamped with the performance counter.

#include "engine/brix_port_driver.h"
#include "platform/perf_counter.h"
#include "sim/brix_sim_model.h"

namespace testbrix {

class ModelPort {
public:
    explicit ModelPort(sim::BrixModelConfig config = DefaultConfig()) : model_(std::move(config)) {
        current_ = &model_;
        engine::SetBrixPortIO(&io_);
    }
    ~ModelPort() {
        engine::SetBrixPortIO(nullptr);
        current_ = nullptr;
    }
    ModelPort(const ModelPort&) = delete;
    ModelPort& operator=(const ModelPort&) = delete;

    sim::BrixModel& model() { return model_; }

    static sim::BrixModelConfig DefaultConfig() {
        sim::BrixModelConfig c;
        std::string error;
        sim::LoadDeviceUnderTest("thru", c.Device, error);
        return c;
    }

private:
    static void Write(uint16_t port, uint8_t value) {
        if ((port & 3) == 0) current_->WriteData(value, platform::QueryPerformanceCounter());
        if ((port & 3) == 2) current_->WriteControl(value);
    }
    static uint8_t Read(uint16_t port) {
        switch (port & 3) {
        case 1:
            return current_->ReadStatus(platform::QueryPerformanceCounter());
        case 2:
            return current_->Control();
        default:
            return 0;
        }
    }
    static inline sim::BrixModel* current_ = nullptr;
    sim::BrixModel model_;
    engine::BrixPortIO io_{Write, Read};
};

} // namespace testbrix
