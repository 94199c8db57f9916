// The reader of "Paths.ini", the start folders of the file dialogs.

#include "core/paths_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // LoadPaths takes no argument and its result is looked up in the shared core::paths(), so the
    // input must be on disk under this name before the call.
    fuzz::WriteFile("Paths.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    core::LoadPaths();
    const core::TPaths& p = core::paths();
    for (const std::string* field : {&p.StateDir, &p.S1PDir, &p.S2PDir, &p.S3PDir, &p.BMPDir,
                                     &p.DatDir, &p.FreqDir, &p.DLLDir, &p.ModelDir})
        fuzz::Check(field->find('\n') == std::string::npos, "a start folder holds a line end");
    return 0;
}
