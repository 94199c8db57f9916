// Whether the Brix hardware can be chosen, by the files in the program folder.

#include "engine/brix_startup.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

TEST(BrixAvailable, ItsSettingsFileOrItsInterfaceLibrary) {
    struct Case {
        const char* file; // written into a fresh program folder; null: none
        bool available;
    };
    const Case cases[] = {
        {nullptr, false},
        {"BRIX.ini", true},
        {"vnadll.so", true},
        {"brix.ini.bak", false},
    };
    for (const Case& c : cases) {
        const std::string home = testenv::UseFreshProgramFolder();
        if (c.file) testenv::WriteFile(home + c.file, "");
        EXPECT_EQ(engine::BrixAvailable(), c.available) << (c.file ? c.file : "nothing");
    }
}

} // namespace
