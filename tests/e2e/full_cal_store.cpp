// The storing step of a calibration run for the calibration test under with-sim, kept in its
// own file: the sweep completion's and the sweep control's headers each name the overload end
// of a sweep.
#include "tests/e2e/full_cal_store.h"

#include "calibration/cal_data.h"
#include "engine/measurement_data.h"
#include "engine/sweep_completion.h"

namespace e2etest {

bool StoreStandardSweep(bool noSyncFound, bool overload, bool singlePath) {
    engine::CalStoreInputs in;
    in.NoSyncFound = noSyncFound;
    in.OverloadFlag = overload;
    in.SinglePathDevice = singlePath;
    const engine::MeasurementData& m = engine::measurement();
    return engine::StoreCalibrationSweep(calibration::cal(), m.RawData, m.NPoints, in) ==
           engine::CalStoreResult::Stored;
}

} // namespace e2etest
