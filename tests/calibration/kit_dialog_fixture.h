/*
 * Gives each dialog test its own dialog and undoes its changes to the global state afterwards.
 * SetUp swaps in the scripted prompt before the dialogs are created, so a question asked during
 * creation is answered by the script too, and TearDown destroys them before the former prompt
 * returns. A test fills the answers, opens the dialog with ShowAt, edits fields through Type and
 * reads labels through Text.
 */
#pragma once
// The kit dialog "Calibration Settings" under test: a fresh program folder and shared state of
// three points, scripted prompts, and the dialog created as at start-up.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include <string>

#include "cal_test_support.h"
#include "calibration/cal_settings_dialog.h"
#include "calibration/kit_expressions.h"
#include "calibration/kit_file_browser.h"
#include "calibration/measurement_simulation.h"
#include "calibration/port_extension.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "tests/support/test_env.h"

namespace caltest {

using namespace calibration;

class CalSettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::UseFreshProgramFolder();
        ResetSharedState(3);
        kitTools() = KitTools{};
        kitSimulation() = KitSimulationSettings{};
        portExtension() = PortExtension{};
        previousPrompt = core::SetPrompt(&answers);
        CreateFormCalSettings();
        CreateF_OpenCalStd();
        form = FormCalSettings();
        ASSERT_NE(form, nullptr);
        core::mainWindow().FirstFormCreate = false;
    }
    void TearDown() override {
        if (form->isVisible()) {
            // Both recalibration switches are off before hide(), so nothing that hiding sets off
            // sees them on.
            form->CheckRecal->setChecked(false);
            kitTools().Realtime = false;
            form->hide();
        }
        DestroyFormCalSettings();
        DestroyF_OpenCalStd();
        core::mainWindow().FirstFormCreate = true;
        core::SetPrompt(previousPrompt);
        ResetSharedState(0);
        kitTools() = KitTools{};
    }

    template <class W> W* Find(const char* name) {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string Text(const char* label) { return Find<QLabel>(label)->text().toStdString(); }
    void Type(const char* edit, const char* text) {
        QLineEdit* e = Find<QLineEdit>(edit);
        e->setText(QString::fromUtf8(text));
        // setText alone does not emit editingFinished, so the signal is sent by hand to run the
        // handlers that a user's edit would.
        emit e->editingFinished();
    }
    void ShowAt(int model) {
        // The kit is set before show(), so the dialog opens on this model.
        kit().CalStandardModel = model;
        kit().IdealStandards = model == 1;
        form->show();
    }

    core::ScriptedPrompt answers;
    core::Prompt* previousPrompt = nullptr;
    TFormCalSettings* form = nullptr;
};

} // namespace caltest
