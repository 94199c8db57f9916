#include "app/program_main.h"

int main(int argc, char** argv) {
    return core::ProgramMain(argc, argv);
}
