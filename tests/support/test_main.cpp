// Entry point of every test program: a headless QApplication, a fresh program folder, then
// GoogleTest.
#include "core/leak_check.h"
#include "core/prompt.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Puts the unattended prompt back after every test. A test that leaves another prompt in use
// (the window system's dialogs, or its own prompt that no longer exists) would let a later
// test block on a real dialog or answer from a dead object: such a test fails the run.
class KeepUnattended : public testing::EmptyTestEventListener {
public:
    explicit KeepUnattended(core::ScriptedPrompt& p) : unattended_(p) {}
    void OnTestEnd(const testing::TestInfo& info) override {
        if (core::SetPrompt(&unattended_) == &unattended_) return;
        std::fprintf(stderr, "%s.%s left another prompt than the unattended one in use\n",
                     info.test_suite_name(), info.name());
        leaked = true;
    }
    bool leaked = false;

private:
    core::ScriptedPrompt& unattended_;
};

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    int rc = 0;
    bool leaked = false;
    {
        QApplication app(argc, argv);
        testenv::UseFreshProgramFolder();
        // No test ever waits on a dialog: unscripted boxes answer as if closed with Escape.
        core::ScriptedPrompt unattended;
        core::SetPrompt(&unattended);
        auto* keep = new KeepUnattended(unattended); // owned by GoogleTest
        testing::UnitTest::GetInstance()->listeners().Append(keep);
        rc = RUN_ALL_TESTS();
        leaked = keep->leaked;
        core::SetPrompt(nullptr);
    }
    core::CheckLeaksBeforeStaticDestruction();
    return rc != 0 || leaked ? 1 : 0;
}
