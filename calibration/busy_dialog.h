#pragma once
// A dialog whose fields apply at once and that cannot be closed while one of them holds text
// that is no number (its busy flag). Escape and the close button both close it.

#include "core/alert_beep.h"
#include "core/number_format.h"
#include "core/screen_utils.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>
#include <QShowEvent>

#include <string>

namespace calibration {

class BusyDialog : public QDialog {
public:
    using QDialog::QDialog;

    virtual void FormActivate() = 0;
    virtual void FormClose() = 0;

    bool Busy() const { return busy_; }

protected:
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        if (e->spontaneous()) return;
        core::EnsureFormOnScreen(this);
        FormActivate();
    }
    void closeEvent(QCloseEvent* e) override {
        if (busy_) {
            e->ignore();
            return;
        }
        QDialog::closeEvent(e); // through reject()
    }
    void reject() override {
        if (busy_) return;
        FormClose();
        QDialog::reject();
    }

    // A field's change: clears the busy flag and reads the field. Empty text or text that is
    // no number sets the flag, beeps and gives the field the focus (False, value unchanged).
    bool ReadDelayField(QLineEdit* field, double& value) {
        busy_ = false;
        const std::string text = field->text().toStdString();
        if (!text.empty() && core::TryStrToFloat(text, value)) return true;
        busy_ = true;
        core::AlertBeep();
        field->setFocus();
        return false;
    }

    bool busy_ = false;
};

} // namespace calibration
