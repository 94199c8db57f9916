// The main window's capture handlers: the unrecoverable audio error and a lost capture
// buffer, reached through its message table.

#include "app/form_main.h"
#include "core/program_state.h"
#include "core/prompt.h"
#include "engine/buffer_reception.h"
#include "engine/capture_thread.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "platform/program_folder.h"
#include "platform/window_message.h"
#include "tests/engine/capture_test_support.h"
#include "tests/support/test_env.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The main window without its shut-down: a close is only counted.
class ClosingForm : public core::TFormMain {
public:
    int closes = 0;

protected:
    // The base handler is not called, so the window's own closing work never runs; accepting the
    // event still lets the close go through.
    void closeEvent(QCloseEvent* e) override {
        ++closes;
        e->accept();
    }
};

// Every test starts from a default sweep control, with the same form registered as sweep window
// and as main window of the capture. Messages are posted to the form and handled when the test
// processes events.
class CaptureMessages : public ::testing::Test {
protected:
    void SetUp() override {
        engine::sweepControl() = engine::SweepControl{};
        engine::SetSweepWindow(&form);
        engine::SetCaptureMainWindow(&form);
    }
    void TearDown() override {
        // The globals hold a plain pointer to the form, a fixture member that is destroyed after
        // this method, so both are cleared while it still exists.
        engine::SetSweepWindow(nullptr);
        engine::SetCaptureMainWindow(nullptr);
        engine::sweepControl() = engine::SweepControl{};
    }
    ClosingForm form;
    core::ScriptedPrompt prompt;
};

TEST_F(CaptureMessages, AudioErrorIsReportedOnceAndClosesTheWindow) {
    core::ScopedPrompt scoped(prompt);
    engine::sweepControl().MainCaptureActive = true;
    // The cast goes through LPARAM so that -1 keeps its sign at full width; the report below has
    // to print it as -1 again.
    const platform::WPARAM code = static_cast<platform::WPARAM>(platform::LPARAM{-1});
    platform::postMessage(&form, engine::WM_AUDIO_ERROR, code, 5);
    platform::postMessage(&form, engine::WM_AUDIO_ERROR, code, 6); // arrives during the first
    // Posted while the capture still counts as active, but queued behind the errors. By its turn
    // the error has ended the capture, so it must not set MainAudioFlowing.
    platform::postMessage(&form, engine::WM_MAIN_BUFFER, 0, 0, std::vector<uint8_t>(64, 1));
    QCoreApplication::processEvents();

    ASSERT_EQ(prompt.records().size(), 1u); // the second error came during the first's report
    const core::MessageRequest& box = prompt.records()[0].message;
    EXPECT_EQ(box.caption, "Audio Error");
    EXPECT_EQ(box.text, "ZELK has encountered an unrecoverable audio error.\r\nThe application "
                        "will shut down automatically after closing this window.\r\nAll settings "
                        "will be saved.\r\n\r\nPlease report:     Error Code -1 on node 5");
    // Only the report has to be single; the number of closes is left open above one.
    EXPECT_GE(form.closes, 1);
    EXPECT_FALSE(engine::sweepControl().MainCaptureActive);
    EXPECT_FALSE(engine::sweepControl().MainAudioFlowing); // the buffer was dropped
    const std::string stats = testenv::ReadFile(platform::ProgramFolder() + "statistics");
    EXPECT_NE(stats.find("Error Code -1 on node 5"), std::string::npos);
}

TEST_F(CaptureMessages, LostBufferEndsTheRunningSweepWithItsText) {
    engine::sweepControl().MainCaptureActive = true;
    form.SpeedButtonSweep->setChecked(true);
    // The last argument names the message whose buffer was lost: the main buffer here, the
    // auxiliary one further down.
    platform::postMessage(&form, engine::WM_CAPTURE_LOST, 7, engine::WM_MAIN_BUFFER);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.StatusText(), engine::kAudioBufferLostText);
    EXPECT_FALSE(form.SpeedButtonSweep->isChecked()); // idle
    EXPECT_FALSE(engine::sweepControl().MainCaptureActive);

    // A remote client hears that the sweep ended incomplete.
    capturetest::MessageWindow remote;
    form.RemoteControlWindow = &remote;
    core::program().RemoteMode = true;
    // Cleared first, so the 1 expected below can only come from this lost buffer.
    core::program().RemoteStatus = 0;
    engine::sweepControl().MainCaptureActive = true;
    platform::postMessage(&form, engine::WM_CAPTURE_LOST, 8, engine::WM_MAIN_BUFFER);
    QCoreApplication::processEvents();
    // A second round delivers what was posted while the first one ran.
    QCoreApplication::processEvents();
    // RemoteMode is program-wide and TearDown does not reset it, so it is switched off here,
    // before the last part and later tests.
    core::program().RemoteMode = false;
    EXPECT_EQ(remote.Count(core::WM_RC_STEP_DONE), 1u);
    EXPECT_EQ(core::program().RemoteStatus, 1);

    // Between sweeps a lost buffer changes nothing.
    form.ShowStatus("");
    // The status text was just emptied, so anything the handler wrote would show.
    platform::postMessage(&form, engine::WM_CAPTURE_LOST, 9, engine::WM_AUX_BUFFER);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.StatusText(), "");
}

} // namespace
