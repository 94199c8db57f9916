// The evaluation tools of the kit dialog: the evaluation set-up behind Panel5 on "SOLT
// Simulation Settings" (stored measurements of open, short, load and a device, re-corrected
// at every kit change) and the page "Measurement Simulation" (a device given by four
// expressions, measured through the present error terms and corrected again). The
// computations are calibration/measurement_simulation.h and Recalibrate.

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "calibration/cal_data.h"
#include "calibration/cal_settings_dialog.h"
#include "calibration/cal_settings_parts.h"
#include "calibration/cal_status.h"
#include "calibration/error_correction.h"
#include "calibration/kit_expressions.h"
#include "calibration/measurement_simulation.h"
#include "calibration/port_extension.h"
#include "core/alert_beep.h"
#include "core/application.h"
#include "core/prompt.h"
#include "engine/measurement_data.h"
#include "files/services.h"

namespace calibration {

using namespace kitdialog;

namespace {

constexpr const char* kLoadError = "Error while loading file.";
constexpr const char* kNoTwelveTerm = "12 term NOT available.";
constexpr const char* kTwelveTerm = "12 term available.";

// The setting of each simulation edit, in the order of ES (11, 21, 12, 22).
std::string& SimText(size_t k) {
    // Gives a reference into the shared settings, so assigning to the result stores the text. k
    // must be below 4.
    KitSimulationSettings& s = kitSimulation();
    std::string* texts[] = {&s.Sim11, &s.Sim21, &s.Sim12, &s.Sim22};
    return *texts[k];
}

} // namespace

// Builds the page's four expression edits, the two error labels and the button. The order 11, 21,
// 12, 22 of the three tables must match SimText and the slots in Button4Click, because the same
// index k links them.
void TFormCalSettings::BuildSimulationPage() {
    CalSim = Make<QWidget>(PageControl1, "CalSim");
    auto* l = new QVBoxLayout(CalSim);
    auto* f = new QFormLayout;
    static const char* names[] = {"ES11", "ES21", "ES12", "ES22"};
    static const char* captions[] = {"S11 =", "S21 =", "S12 =", "S22 ="};
    static const char* defaults[] = {"0", "1", "1", "0"};
    for (size_t k = 0; k < ES.size(); ++k) {
        QLineEdit* e = Make<QLineEdit>(CalSim, names[k]);
        // The starting texts describe an ideal through connection: no reflection (S11 = S22 = 0)
        // and full transmission (S21 = S12 = 1).
        e->setText(QString::fromLatin1(defaults[k]));
        e->installEventFilter(this); // key release: ES11KeyUp
        connect(e, &QLineEdit::returnPressed, this, [this, e] { ES11KeyPress(e); });
        ES[k] = e;
        f->addRow(QString::fromLatin1(captions[k]), e);
    }
    l->addLayout(f);
    LSErr1 = Label(CalSim, "LSErr1", "");
    LSErr2 = Label(CalSim, "LSErr2", "");
    LSErr2->setStyleSheet(QStringLiteral("color: red"));
    l->addWidget(LSErr1);
    l->addWidget(LSErr2);
    Button4 = Make<QPushButton>(CalSim, "Button4");
    Button4->setText(QStringLiteral(
        "simulate 2-port measurement and do 5/6/10/12 term correction (whatever applies)"));
    // Qt lets Enter press an auto-default button of a dialog. With this off, Enter in an edit just
    // checks that edit's expression and does not start the simulation.
    Button4->setAutoDefault(false);
    connect(Button4, &QPushButton::clicked, this, [this] {
        core::RunGuarded([this] {
            Button4Click();
            return true;
        });
    });
    l->addWidget(Button4);
    l->addStretch();
    PageControl1->addTab(CalSim, QStringLiteral("Measurement Simulation"));
}

// ---- evaluation set-up ------------------------------------------------------------------

void TFormCalSettings::Panel5MouseDown() {
    panel5Pressed_ = !panel5Pressed_;
    Panel5->setFrameStyle(QFrame::Box | QFrame::Plain);
}

void TFormCalSettings::Panel5MouseUp() {
    panel5Pressed_ = !panel5Pressed_;
    Panel5->setFrameStyle(QFrame::Panel | QFrame::Raised);
}

// Asks for one measurement file and imports it into the shared measurement data, replacing what
// the previous call left there. The caller must therefore copy the data before the next call. A
// negative points accepts any number of points. False means cancelled, failed or a different
// number of points; only the last two show a message.
bool TFormCalSettings::LoadEvaluationFile(const char* what, int points) {
    const std::string question =
        std::string("Select S-parameter file (s1p) of \"") + what + "\" measurement!";
    if (core::MessageBox(question, "Loading cal standard measurements", core::mbOKCancel) !=
        core::mrOk)
        return false;
    // The point count is looked at only after a successful import, as it comes from the imported
    // file.
    if (!files::ImportDataFile(1, 1, "") ||
        (points >= 0 && engine::measurement().NPoints != points)) {
        StatusBar1->showMessage(QString::fromLatin1(kLoadError));
        return false;
    }
    return true;
}

// Loads open, short, load and device in turn for the present calibration direction, then corrects
// the device. Each step returns early on failure and keeps what the earlier steps stored:
// cancelling at LOAD leaves open and short in place with just their two bits set.
void TFormCalSettings::Panel5Click() {
    CalibrationData& c = cal();
    const auto k = static_cast<size_t>(c.CalDirection);
    engine::MeasurementData& m = engine::measurement();
    // Data-space block 1 (S11) as the importer left it.
    auto block1 = [&m] {
        // Block k covers the elements k * n to (k + 1) * n - 1. With 201 points, S11 is 201 to
        // 401.
        const auto n = static_cast<size_t>(m.NPoints);
        return core::TComplexArray(m.DataSpaces.begin() + static_cast<std::ptrdiff_t>(n),
                                   m.DataSpaces.begin() + static_cast<std::ptrdiff_t>(2 * n));
    };
    if (!LoadEvaluationFile("OPEN", -1)) return;
    // The old calibration is marked as gone before its data are overwritten, so its bits never
    // stand for a mix of old and new standards.
    c.CalActive[k] = 0;
    c.CalMeasured[k] = 0;
    UpdateCalStatus(false);
    c.CalOpen[k] = block1();
    c.CalActive[k] = c.CalMeasured[k] = kCalOpenBit;
    // The open's point count binds the files that follow, because the correction combines the
    // arrays point by point.
    const int n = m.NPoints;
    if (!LoadEvaluationFile("SHORT", n)) return;
    c.CalShort[k] = block1();
    c.CalActive[k] = c.CalMeasured[k] = kCalOpenBit | kCalShortBit;
    if (!LoadEvaluationFile("LOAD", n)) return;
    c.CalLoad[k] = block1();
    // With the load stored the reflection set is complete.
    c.CalActive[k] = c.CalMeasured[k] = kCalReflectionSet;
    if (!LoadEvaluationFile("DUT", n)) return;
    m.RawData[1] = block1();
    // Sized for the new point count, six factors a point (1206 for 201 points), before
    // UpdatePortExtFactors and the correction run.
    portExtension().PortExtFactors.assign(6 * static_cast<size_t>(n), 0.0);
    UpdatePortExtFactors();
    Recalibrate(true);
    // Both the check boxes and the settings behind them are set: generating goes off, and
    // recalculating at kit changes goes on. This is reached only when all four files were loaded.
    CheckGen->setChecked(false);
    kitTools().Generate = false;
    CheckRecal->setEnabled(true);
    CheckRecal->setChecked(true);
    kitTools().Realtime = true;
}

// ---- measurement simulation ---------------------------------------------------------------

void TFormCalSettings::ES11KeyUp(QLineEdit* edit) {
    // Stores the text at each key release without compiling it, so a half-typed or wrong
    // expression is kept too.
    for (size_t k = 0; k < ES.size(); ++k)
        if (ES[k] == edit) SimText(k) = edit->text().toStdString();
}

// Shows the outcome of one compilation: the text up to the error in the first label and the
// message in the second, or both cleared on success. On failure the edit is refused as input and
// false tells the caller to stop.
bool TFormCalSettings::ShowSimulationCompile(QLineEdit* edit, const KitCompileResult& r) {
    LSErr1->setText(Q(r.Ok ? std::string() : r.TextToError));
    LSErr2->setText(Q(r.Ok ? std::string() : r.Message));
    if (r.Ok) return true;
    RefuseInput(edit);
    return false;
}

void TFormCalSettings::ES11KeyPress(QLineEdit* edit) {
    // The device is thrown away afterwards, so the S11 slot serves for whichever edit was pressed.
    SimulationDevice check; // accepts exactly what the simulation accepts
    ShowSimulationCompile(edit, check.Compile(kSimS11, edit->text().toStdString()));
}

void TFormCalSettings::Button4Click() {
    // Shown first and replaced two lines down, so it remains when no term sources can be selected.
    StatusBar1->showMessage(QString::fromLatin1(kNoTwelveTerm));
    if (!SelectCalTermSources(cal())) return;
    StatusBar1->showMessage(QString::fromLatin1(kTwelveTerm));
    SimulationDevice device;
    static constexpr int deviceSlots[] = {kSimS11, kSimS21, kSimS12, kSimS22};
    // Compiles the texts now in the edits, not the stored settings. The first bad expression ends
    // the run before anything is simulated, with its error on show.
    for (size_t k = 0; k < ES.size(); ++k)
        if (!ShowSimulationCompile(ES[k],
                                   device.Compile(deviceSlots[k], ES[k]->text().toStdString())))
            return;
    // The order matters: the simulation produces the raw data, the correction works on them, and
    // the port extensions are applied to the corrected result before it is drawn.
    SimulateTwoPortMeasurement(device);
    CorrectAllPointsTwoPort();
    ApplyPortExtensions();
    RequestRedraw();
}

} // namespace calibration
