/*
 * Runs the program, then checks for leaks before returning its result.
 */
#include "app/program_main.h"
#include "core/leak_check.h"

int main(int argc, char** argv) {
    const int rc = core::ProgramMain(argc, argv);
    core::CheckLeaksBeforeStaticDestruction();
    return rc;
}
