#include "core/program_state.h"

namespace core {

ProgramState& program() {
    static ProgramState state;
    return state;
}

} // namespace core
