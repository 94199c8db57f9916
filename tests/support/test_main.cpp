// Entry point of every test program: a headless QApplication, a fresh program folder, then
// GoogleTest.
#include "core/prompt.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    testenv::UseFreshProgramFolder();
    // No test ever waits on a dialog: unscripted boxes answer as if closed with Escape.
    core::ScriptedPrompt unattended;
    core::SetPrompt(&unattended);
    const int rc = RUN_ALL_TESTS();
    core::SetPrompt(nullptr);
    return rc;
}
