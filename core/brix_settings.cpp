#include "core/brix_settings.h"

namespace core {

bool LoadBrixSettings() {
    // pending: the Brix settings file's reader; nothing is read until it exists.
    return false;
}

void SaveBrixSettings() {
    // pending: the Brix settings file's writer; nothing is written until it exists.
}

std::string BrixMasterCalFile() {
    // pending: the "MasterCalFile=" value of the Brix settings; its default until then.
    return "BRIX_Mastercal.cal";
}

} // namespace core
