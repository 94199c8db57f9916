// The frequency meter's counter library: binding by path, its text for a reading, and the
// order of its calls when it is bound again.
#include "tools/counter_library.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Fake(const char* kind, const char* file) {
    return std::string(ZELK_BUILD_DIR) + "/fakes/" + kind + "/" + file;
}

class CounterLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = testenv::MakeTempFolder() + "/counter.log";
        setenv("ZELK_FAKE_COUNTER_LOG", log.c_str(), 1);
    }
    void TearDown() override {
        tools::UnloadCounterDLL();
        unsetenv("ZELK_FAKE_COUNTER_LOG");
        unsetenv("ZELK_FAKE_COUNTER_TEXT");
    }
    std::string Calls() const { return testenv::FileExists(log) ? testenv::ReadFile(log) : ""; }
    std::string log;
};

TEST_F(CounterLibraryTest, BoundLibraryWritesItsTextPerReadingAndIsClosedOnce) {
    ASSERT_EQ(tools::LoadCounterDLL(Fake("full", "counter.dll")), 0);
    EXPECT_TRUE(tools::counterLibrary().FreqDLLLoaded);
    EXPECT_EQ(tools::GetCounterDLLText(), "count 1");
    EXPECT_EQ(tools::GetCounterDLLText(), "count 2");
    // A text of 300 characters is cut where the buffer ends.
    setenv("ZELK_FAKE_COUNTER_TEXT", std::string(300, 'x').c_str(), 1);
    EXPECT_EQ(tools::GetCounterDLLText(), std::string(255, 'x'));
    setenv("ZELK_FAKE_COUNTER_TEXT", "", 1);
    EXPECT_EQ(tools::GetCounterDLLText(), "");
    // Binding again closes the old binding first.
    ASSERT_EQ(tools::LoadCounterDLL(Fake("full", "counter.so")), 0);
    tools::UnloadCounterDLL();
    tools::UnloadCounterDLL(); // nothing bound: only the flag
    EXPECT_FALSE(tools::counterLibrary().FreqDLLLoaded);
    EXPECT_EQ(tools::GetCounterDLLText(), "");
    EXPECT_EQ(Calls(), "_Init\n_Process\n_Process\n_Process\n_Process\n_Close\n_Init\n_Close\n");
}

TEST_F(CounterLibraryTest, FailuresLeaveNothingBound) {
    struct Case {
        std::string name;
        int rc;
    };
    const Case cases[] = {
        {Fake("none", "counter.dll"), -1},
        {Fake("partial", "counter.dll"), -2}, // no "_Close"
        {"counter.so", -1},                   // a bare name is not searched for
        {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools::LoadCounterDLL(c.name), c.rc);
        EXPECT_FALSE(tools::counterLibrary().FreqDLLLoaded);
        EXPECT_FALSE(tools::counterLibrary().Library.IsLoaded());
    }
    // The incomplete library was never initialised.
    EXPECT_EQ(Calls(), "");
}

} // namespace
