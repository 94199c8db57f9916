#include "engine/parallel_port_dds.h"

namespace engine {

bool PortDriverStarted() {
    // pending: the parallel-port access driver (ppdev); until it exists no port can be driven.
    // Its open of /dev/parportN reports a refused open (IsPermissionError) in the debug log
    // with ParallelPortPermissionText of engine/usb_access.h.
    return false;
}

void SetS11S21Switch() {
    // pending: the parallel-port DDS control and the USB switch request's caller
}

} // namespace engine
