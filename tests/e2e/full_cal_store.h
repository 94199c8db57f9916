#pragma once

namespace e2etest {

// Stores the last sweep as the standard of CalMeasureKind (the sweep completion's rule); True
// when stored.
bool StoreStandardSweep(bool noSyncFound, bool overload, bool singlePath);

} // namespace e2etest
