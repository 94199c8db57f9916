#include "core/multiplier_tables.h"

namespace core {

void LoadMultiplierTables() {
    // pending: the multiplier table files and the built-in tables; nothing is read yet.
}

void SaveMultiplierTables() {
    // pending: the multiplier table files' writer; nothing is written yet.
}

} // namespace core
