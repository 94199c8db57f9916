#include "core/common_settings.h"

namespace core {

bool LoadCommonSettings() {
    // pending: the common settings file's keys (display, markers, processing, tools,
    // options); until they exist nothing is read and every setting keeps its default.
    return false;
}

void SaveCommonSettings() {
    // pending: the common settings file's writer; nothing is written until it exists.
}

} // namespace core
