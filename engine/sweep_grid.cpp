#include "engine/sweep_grid.h"

namespace engine {

void UpdateSweepLabels() {
    // pending: the sweep grid, its range check and the frequency labels
}

void SetMenusEnabled(bool /*enabled*/) {
    // pending: the main window's menus
}

} // namespace engine
