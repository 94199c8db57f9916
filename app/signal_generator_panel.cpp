// The signal generator panel of the main window: the fixed output of the own instrument, its
// LO leg, and the instrument's AM, FM and pulse modulation, with the 50 ms timer that sends
// changed modulation values. The words and the update plan are engine/signal_generator; the
// handlers here read the controls and send.

#include "app/form_main.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/message_wait.h"
#include "core/number_format.h"
#include "core/numeric_key_filter.h"
#include "core/prompt.h"
#include "engine/frequency_plan.h"
#include "engine/signal_generator.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/usb_identification.h"
#include "engine/usb_instrument_reads.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

#include <string>

namespace core {

namespace {

// Builds the signal generator panel and turns its controls into settings and USB requests. A
// handler writes its value to instrumentSettings or signalGenerator; a frequency change then goes
// out at once through WSGChange, while changed modulation values wait for TSGATimer, which
// compares them with the set noted on its last run and sends what PlanModulationUpdate lists.
// SGONClick switches the output: it starts or stops that timer and sets the levels. The check of
// SGON is itself the on/off state, so code that switches the output must set it through
// ShowGeneratorOutput before it calls SGONClick.
template <class W> W* Child(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The label is sized to the text given here. A caller that passes an empty text and fills it later
// has to call adjustSize again, as the slider handlers do for LPF and LPD.
QLabel* Caption(QWidget* parent, const char* name, const char* text, int x, int y) {
    QLabel* l = Child<QLabel>(parent, name);
    l->setText(QString::fromUtf8(text));
    l->move(x, y);
    l->adjustSize();
    return l;
}

// A checkable item flips its own check on a click, before triggered is emitted, so a connected
// handler finds the new state already in place.
QAction* MenuItem(QMenu* menu, const char* name, const char* caption, bool checkable = false) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    return a;
}

// Mouse-wheel steps of the frequency edit and the pop-up menus of the panel's boxes.
class PanelEvents : public QObject {
public:
    // The parent owns the filter through QObject, so the callbacks may capture the form as long as
    // the form is that parent.
    PanelEvents(QObject* parent, std::function<void(bool up)> wheel,
                std::function<bool(QObject*, const QPoint&)> popup)
        : QObject(parent), wheel_(std::move(wheel)), popup_(std::move(popup)) {}
    // Wheel events end here even when the vertical delta is 0, as with a sideways wheel, so they
    // neither step the frequency nor travel on to a parent. A context-menu event is consumed only
    // if the popup callback knows the watched object; otherwise Qt goes on with its normal
    // handling. For the edit, consuming it also keeps the standard cut-and-paste menu of QLineEdit
    // from opening.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Wheel) {
            const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
            if (dy != 0) wheel_(dy > 0);
            return true;
        }
        if (e->type() == QEvent::ContextMenu)
            return popup_(watched, static_cast<QContextMenuEvent*>(e)->globalPos());
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void(bool)> wheel_;
    std::function<bool(QObject*, const QPoint&)> popup_;
};

constexpr const char* kStopFailureText =
    "Error stopping Signal Generator!\rUnplug ZELK! Application will be terminated!";

} // namespace

// ---- construction ----------------------------------------------------------------------------

void TFormMain::BuildSignalGenerator() {
    GroupSigGen->setTitle(QStringLiteral("Signal Generator"));
    GroupSigGen->resize(262, 420);

    // The output frequency.
    GroupRFFreq = Child<QGroupBox>(GroupSigGen, "GroupRFFreq");
    GroupRFFreq->setTitle(QStringLiteral("Frequency"));
    GroupRFFreq->setGeometry(6, 18, 250, 96);
    WSG = Child<QLineEdit>(GroupRFFreq, "WSG");
    WSG->setText(QStringLiteral("1"));
    WSG->setGeometry(8, 18, 150, 24);
    FilterNumericKeys(WSG, kKeysReal);
    CSGU = Child<QComboBox>(GroupRFFreq, "CSGU");
    CSGU->addItems({"Hz", "kHz", "MHz"});
    CSGU->setCurrentIndex(2);
    CSGU->setGeometry(164, 18, 78, 24);
    struct Step {
        QPushButton** button;
        const char* name;
        const char* caption;
        int x, y;
    };
    // Each entry holds the address of the form's own pointer, so the loop both creates the button
    // and fills the member that the connections below use.
    const Step steps[] = {{&BMP, "BMP", "+M", 8, 46},  {&BKP, "BKP", "+k", 48, 46},
                          {&BHP, "BHP", "+", 88, 46},  {&BMM, "BMM", "-M", 8, 70},
                          {&BKM, "BKM", "-k", 48, 70}, {&BHM, "BHM", "-", 88, 70}};
    for (const Step& st : steps) {
        *st.button = Child<QPushButton>(GroupRFFreq, st.name);
        (*st.button)->setText(QString::fromLatin1(st.caption));
        (*st.button)->setGeometry(st.x, st.y, 38, 22);
    }
    SGON = Child<QPushButton>(GroupRFFreq, "SGON");
    SGON->setCheckable(true);
    SGON->setGeometry(164, 46, 78, 46);

    // The level (track bar and its labels).
    GroupTX = Child<QGroupBox>(GroupSigGen, "GroupTX");
    GroupTX->setTitle(QStringLiteral("Level"));
    GroupTX->setGeometry(6, 118, 250, 70);
    TrackTXL->setParent(GroupTX);
    TrackTXL->setOrientation(Qt::Horizontal);
    TrackTXL->setGeometry(8, 18, 234, 22);
    TrackTXL->show();
    Caption(GroupTX, "LTXL", "", 8, 44);
    Caption(GroupTX, "LDTXL", "", 150, 44);

    // The modulation.
    GroupMod->setTitle(QStringLiteral("Modulation"));
    GroupMod->setGeometry(6, 192, 250, 222);
    struct Radio {
        QRadioButton** button;
        const char* name;
        const char* caption;
        int x;
    };
    const Radio radios[] = {{&RadioNoMod, "RadioNoMod", "none", 8},
                            {&RadioAM, "RadioAM", "AM", 66},
                            {&RadioFM, "RadioFM", "FM", 122},
                            {&RadioPulse, "RadioPulse", "Pulsed CW", 176}};
    // The fourth button is wider for its longer caption: 176 + 70 = 246 still fits the box width
    // of 250.
    for (const Radio& r : radios) {
        *r.button = Child<QRadioButton>(GroupMod, r.name);
        (*r.button)->setText(QString::fromLatin1(r.caption));
        (*r.button)->setGeometry(r.x, 18, r.x == 176 ? 70 : 56, 20);
    }
    RadioNoMod->setChecked(true);
    struct Edit {
        QLineEdit** edit;
        const char* name;
        const char* label;
        const char* unit;
        int y;
    };
    const Edit edits[] = {
        {&EModFreq, "EModFreq", "Mod. Frequency   = ", "Hz", 42},
        {&EAM, "EAM", "AM Depth             = ", "%", 66},
        {&EFM, "EFM", "FM Deviation        =    \u00B1", "kHz", 90},
    };
    // The object names are built from the edit's name: EAM gets the labels LEAM and LEAMUnit. The
    // captions sit 4 pixels lower than the edit's top, 70 against 66 for EAM, to line up with its
    // text.
    for (const Edit& ed : edits) {
        const std::string name = ed.name;
        Caption(GroupMod, ("L" + name).c_str(), ed.label, 8, ed.y + 4);
        *ed.edit = Child<QLineEdit>(GroupMod, ed.name);
        (*ed.edit)->setGeometry(134, ed.y, 70, 22);
        FilterNumericKeys(*ed.edit, kKeysReal);
        Caption(GroupMod, ("L" + name + "Unit").c_str(), ed.unit, 210, ed.y + 4);
    }
    TrackRate = Child<QSlider>(GroupMod, "TrackRate");
    TrackRate->setOrientation(Qt::Horizontal);
    TrackRate->setRange(0, 30000);
    TrackRate->setValue(100);
    TrackRate->setToolTip(QStringLiteral("Repetition Rate"));
    TrackRate->setGeometry(8, 118, 234, 20);
    LPF = Caption(GroupMod, "LPF", "", 8, 140);
    TrackDC = Child<QSlider>(GroupMod, "TrackDC");
    TrackDC->setOrientation(Qt::Horizontal);
    TrackDC->setToolTip(QStringLiteral("Duty Cycle"));
    TrackDC->setGeometry(8, 160, 234, 20);
    LPD = Caption(GroupMod, "LPD", "", 8, 182);
    CMon = Child<QCheckBox>(GroupMod, "CMon");
    CMon->setText(QStringLiteral("HW Monitor"));
    CMon->setGeometry(8, 198, 100, 20);

    // The hidden test controls.
    Button2 = Child<QPushButton>(GroupMod, "Button2");
    Button2->setText(QStringLiteral("Start"));
    Button2->hide();
    Button3 = Child<QPushButton>(GroupMod, "Button3");
    Button3->setText(QStringLiteral("Stop"));
    Button3->hide();
    Edit1 = Child<QLineEdit>(GroupMod, "Edit1");
    Edit1->setText(QStringLiteral("12"));
    Edit1->hide();

    // The frequency box's pop-up menu.
    PopupSigGen = new QMenu(this);
    PopupSigGen->setObjectName(QStringLiteral("PopupSigGen"));
    QMenu* save = PopupSigGen->addMenu(QStringLiteral("Save Frequency"));
    save->setObjectName(QStringLiteral("SaveFrequency1"));
    QMenu* recall = PopupSigGen->addMenu(QStringLiteral("Recall Frequency"));
    recall->setObjectName(QStringLiteral("RecallFrequency1"));
    // The slots are numbered 1 to 9, and the same number is used as array index, object name
    // suffix and handler argument. The plain digits are placeholders until UpdateSavedFreqCaptions
    // runs at the end of this method.
    for (int i = 1; i <= 9; ++i) {
        const std::string n = std::to_string(i);
        SF[static_cast<size_t>(i)] = MenuItem(save, ("SF" + n).c_str(), n.c_str());
        RF[static_cast<size_t>(i)] = MenuItem(recall, ("RF" + n).c_str(), n.c_str());
        connect(SF[static_cast<size_t>(i)], &QAction::triggered, this, [this, i] { SFClick(i); });
        connect(RF[static_cast<size_t>(i)], &QAction::triggered, this, [this, i] { RFClick(i); });
    }
    QMenu* increments = PopupSigGen->addMenu(QStringLiteral("Increments"));
    increments->setObjectName(QStringLiteral("Increments1"));
    static const char* const stepCaptions[9] = {"\u00B1 1Hz",   "\u00B1 10 Hz",  "\u00B1 100 Hz",
                                                "\u00B1 1 kHz", "\u00B1 10 kHz", "\u00B1 100 kHz",
                                                "\u00B1 1 MHz", "\u00B1 10 MHz", "\u00B1 100 MHz"};
    // The index ties three things together: caption, object name and the step table in RGClick.
    // Index 3 is the 1 kHz caption, RG3 and 1e3, so a reordering has to be made in both tables.
    for (int i = 0; i <= 8; ++i) {
        const std::string name = "RG" + std::to_string(i);
        QAction* a = MenuItem(increments, name.c_str(), stepCaptions[i]);
        connect(a, &QAction::triggered, this, [this, i] { RGClick(i); });
    }
    LO_on = MenuItem(PopupSigGen, "LO_on", "LO on (not applicable for FM)", true);
    QAction* off = MenuItem(PopupSigGen, "RG_OFF", "OFF");
    // The check of LO_on is toggled by its handler only.
    connect(LO_on, &QAction::triggered, this, [this] { LO_onClick(); });
    connect(off, &QAction::triggered, this, [this] { RG_OFFClick(); });

    // The group's pop-up menu.
    PopupSigGenPos = new QMenu(this);
    PopupSigGenPos->setObjectName(QStringLiteral("PopupSigGenPos"));
    struct Corner {
        const char* name;
        const char* caption;
        void (TFormMain::*handler)();
    };
    const Corner corners[] = {{"opLeft1", "Top Left", &TFormMain::opLeft1Click},
                              {"opRight1", "Top Right", &TFormMain::opRight1Click},
                              {"BottomLeft1", "Bottom Left", &TFormMain::BottomLeft1Click},
                              {"BottomRight1", "Bottom Right", &TFormMain::BottomRight1Click}};
    for (const Corner& c : corners) {
        QAction* a = MenuItem(PopupSigGenPos, c.name, c.caption, true);
        // Copied out of the table because the lambda outlives corners, which is gone when this
        // method returns.
        const auto handler = c.handler;
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
    QAction* groupOff = MenuItem(PopupSigGenPos, "OFF1", "OFF");
    connect(groupOff, &QAction::triggered, this, [this] { RG_OFFClick(); });

    // Handlers.
    SignalGenerator->setText(QStringLiteral("Signal &Generator"));
    SignalGenerator->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    // The tick is the handler's to set.
    connect(SignalGenerator, &QAction::triggered, this, [this] {
        // Qt has already flipped the tick when triggered arrives, so it is flipped back and
        // SignalGeneratorClick sees the state from before the click. With the panel closed, a
        // click ticks the item, this line unticks it, and the handler then opens the panel and
        // ticks it itself. If the handler returns early, the old tick remains.
        SignalGenerator->setChecked(!SignalGenerator->isChecked());
        SignalGeneratorClick();
    });
    connect(SGON, &QPushButton::clicked, this, [this] { SGONClick(); });
    // textEdited is emitted for typing only, not for setText, so numbers written by the program do
    // not apply themselves; their callers run WSGChange where it is wanted.
    connect(WSG, &QLineEdit::textEdited, this, [this] { WSGChange(); });
    connect(WSG, &QLineEdit::editingFinished, this, [this] { WSGChange(); });
    connect(CSGU, &QComboBox::activated, this, [this] { CSGUChange(); });
    connect(BMP, &QPushButton::clicked, this, [this] { BMPClick(); });
    connect(BKP, &QPushButton::clicked, this, [this] { BKPClick(); });
    connect(BHP, &QPushButton::clicked, this, [this] { BHPClick(); });
    connect(BMM, &QPushButton::clicked, this, [this] { BMMClick(); });
    connect(BKM, &QPushButton::clicked, this, [this] { BKMClick(); });
    connect(BHM, &QPushButton::clicked, this, [this] { BHMClick(); });
    connect(RadioNoMod, &QRadioButton::clicked, this, [this] { RadioNoModClick(); });
    connect(RadioAM, &QRadioButton::clicked, this, [this] { RadioAMClick(); });
    connect(RadioFM, &QRadioButton::clicked, this, [this] { RadioFMClick(); });
    connect(RadioPulse, &QRadioButton::clicked, this, [this] { RadioPulseClick(); });
    // textChanged is emitted for setText as well, unlike textEdited. That is why the handlers of
    // these three edits test SuppressControlEvents, which ShowModulationControls sets while it
    // fills them.
    connect(EModFreq, &QLineEdit::textChanged, this, [this] { EModFreqChange(); });
    connect(EAM, &QLineEdit::textChanged, this, [this] { EAMChange(); });
    connect(EFM, &QLineEdit::textChanged, this, [this] { EFMChange(); });
    connect(TrackRate, &QSlider::valueChanged, this, [this] { TrackRateChange(); });
    connect(TrackDC, &QSlider::valueChanged, this, [this] { TrackDCChange(); });
    // toggled also reports changes made by the program, so SetGeneratorMonitor reaches the setting
    // through this connection as well.
    connect(CMon, &QCheckBox::toggled, this, [](bool on) { instrumentSettings().ModPDMon = on; });
    connect(TSGA, &QTimer::timeout, this, [this] { TSGATimer(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    // The callback tells the boxes apart by the watched object. A right click on a child that does
    // not handle it climbs to the parents, and GroupRFFreq is reached before GroupSigGen, so the
    // frequency box opens its own menu and the rest of the panel the corner menu. Wheel turns that
    // a child leaves unhandled climb the same way and step the frequency.
    auto* events = new PanelEvents(
        this, [this](bool up) { WSGMouseWheel(up); },
        [this](QObject* watched, const QPoint& at) {
            if (watched == GroupRFFreq || watched == WSG) {
                PopupSigGen->popup(at);
                return true;
            }
            if (watched == GroupSigGen) {
                PopupSigGenPos->popup(at);
                return true;
            }
            return false;
        });
    WSG->installEventFilter(events);
    GroupRFFreq->installEventFilter(events);
    GroupSigGen->installEventFilter(events);
    ShowGeneratorOutput(false);
    // Run by hand because the slider got its value before valueChanged was connected. It writes
    // TrackDC, LPF and LPD, so it has to come after all three are created.
    TrackRateChange();
    UpdateSavedFreqCaptions();
}

// ---- values of the controls ------------------------------------------------------------------

double TFormMain::GeneratorFrequency() const {
    // The combo index is -1 when nothing is selected; the clamp turns that into Hz. With the
    // starting text 1 and MHz selected the result is 1,000,000 Hz.
    const int unit = std::clamp(CSGU->currentIndex(), 0, 2);
    return engine::SigGenUnits[static_cast<size_t>(unit)] * StrToFloat(WSG->text().toStdString());
}

// The number is in the unit selected in CSGU, not in Hz. Nothing is applied here: a caller that
// means to change the output calls WSGChange afterwards, while ShowModulationSettings only
// displays.
void TFormMain::ShowGeneratorNumber(double number) {
    const QSignalBlocker block(WSG);
    WSG->setText(QString::fromStdString(FloatToStr(number)));
}

// setChecked does not emit clicked, so SGONClick is not run from here and can itself call this
// method without recursion.
void TFormMain::ShowGeneratorOutput(bool on) {
    SGON->setChecked(on);
    SGON->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    QPalette pal = SGON->palette();
    pal.setColor(QPalette::ButtonText, on ? QColor(0, 128, 0) : QColor(255, 0, 0));
    SGON->setPalette(pal);
}

bool TFormMain::GeneratorOutputOn() const {
    return SGON->isChecked();
}

// Works from the stored SigGenFreq, not from the edit, so a new frequency must be stored first. It
// has to run before the levels are sent, because SetUSBDDSLevelsTo is given the SigGenLOAmp
// written here. A changed check of LO_on takes effect at the next call.
void TFormMain::ApplyLOLeg() {
    InstrumentSettings& s = instrumentSettings();
    const engine::LOLeg leg =
        engine::LOLegOf(LO_on->isChecked(), s.SigGenFreq, engine::frequencyPlan().AudioIF);
    s.SigGenFreqLO = leg.Freq;
    engine::signalGenerator().SigGenLOAmp = leg.Amp;
}

// ---- handlers ----------------------------------------------------------------------------------

void TFormMain::SignalGeneratorClick() {
    // Works as a toggle on the tick: a set tick means the panel is open and is closed through
    // RG_OFFClick. On opening, the panel and the flag are set first, then the modulation controls
    // are filled, then WSGChange stores the frequency, and last SGONClick applies whatever state
    // SGON has. With no instrument chosen, a kind below 0, nothing changes.
    InstrumentSettings& s = instrumentSettings();
    if (s.InstrumentKind < 0) return;
    GroupFMeter->hide();
    FrequencyMeter->setChecked(false);
    s.FrequencyMeter = false;
    // pending: the power dialog FPower of the instrument set-up is hidden here.
    if (SignalGenerator->isChecked()) {
        RG_OFFClick();
        engine::SetMenusEnabled(true);
        return;
    }
    GroupSigGen->show();
    GroupSigGen->raise();
    SignalGenerator->setChecked(true);
    s.SignalGenerator = true;
    FormResize();
    ShowModulationControls();
    WSGChange();
    SGONClick();
    engine::UpdateLevelPanel();
}

// On a click the checkable button has already changed, so its check is the wanted state; other
// callers set it beforehand. The menus are enabled exactly when the output is off.
void TFormMain::SGONClick() {
    InstrumentSettings& s = instrumentSettings();
    const bool on = GeneratorOutputOn();
    // 1.
    ApplyLOLeg();
    // 2.
    engine::SetMenusEnabled(!on);
    // 3.
    engine::PrepareGeneratorClock();
    // Clears what the last tick remembered, so the first tick after switching does not compare
    // with values sent before it.
    engine::ResetModulationCache();
    if (on && s.ModMode > 0)
        TSGA->start();
    else
        TSGA->stop();
    if (on) {
        // 4.
        engine::SetUSBStackLimit(s.ModStack + 2144);
        engine::SetUSBModulationDelay(s.ModDelay);
        ShowGeneratorOutput(true);
        // Comes before the levels because it runs ApplyLOLeg again, which refreshes the
        // SigGenLOAmp passed in the next statement.
        WSGChange();
        engine::SetUSBDDSLevelsTo(s.SigGenAmp, engine::signalGenerator().SigGenLOAmp);
    } else {
        // 5.
        ShowGeneratorOutput(false);
        // Waits for running modulation to end before the levels go to zero. The result is not
        // used: the levels and the switchbox are set to 0 even if the stop failed.
        if (engine::identification().ModulationAvailable) CheckSigGenResult(false);
        engine::SetUSBDDSLevelsTo(0, 0);
        engine::SetUSBSwitchbox2(0);
    }
}

// Stores the frequency before ApplyLOLeg, which reads it from the settings. The last argument of
// ApplyGeneratorFrequency is true only with the output on and no modulation selected;
// SendModulationStep clears ModMode for a moment to get this case.
void TFormMain::WSGChange() {
    if (mainWindow().SuppressControlEvents) return;
    const InstrumentSettings& s = instrumentSettings();
    const double f = GeneratorFrequency();
    const bool on = GeneratorOutputOn();
    // The LO leg follows the frequency being applied.
    instrumentSettings().SigGenFreq = f;
    ApplyLOLeg();
    const std::string multipliers =
        engine::ApplyGeneratorFrequency(f, on, on && s.ModMode == engine::kModNone);
    if (debugLog().DebugLevel >= 1) ShowStatus(multipliers);
}

void TFormMain::CSGUChange() {
    const int unit = std::clamp(CSGU->currentIndex(), 0, 2);
    // The index has already changed when activated is emitted, while the text still belongs to the
    // previous unit. The number is therefore computed from DDS2Freq in Hz: 10,000,000 becomes
    // 10000 after a change to kHz.
    ShowGeneratorNumber(instrumentSettings().DDS2Freq /
                        engine::SigGenUnits[static_cast<size_t>(unit)]);
    WSGChange();
}

// The step is in Hz whatever unit is shown, while the result is a number in that unit: 1 MHz
// stepped by 1e3 shows as 1.001. An empty result leaves both edit and output as they were.
void TFormMain::StepGeneratorFrequency(double step) {
    const int unit = std::clamp(CSGU->currentIndex(), 0, 2);
    const std::optional<double> n = engine::SteppedNumber(
        GeneratorFrequency(), step, engine::SigGenUnits[static_cast<size_t>(unit)]);
    if (!n) return;
    ShowGeneratorNumber(*n);
    WSGChange();
}

void TFormMain::WSGMouseWheel(bool up) {
    const double step = engine::signalGenerator().SigGenStep;
    StepGeneratorFrequency(up ? step : -step);
}

void TFormMain::BMPClick() {
    StepGeneratorFrequency(1e6);
}
void TFormMain::BKPClick() {
    StepGeneratorFrequency(1e3);
}
void TFormMain::BHPClick() {
    StepGeneratorFrequency(1);
}
void TFormMain::BMMClick() {
    StepGeneratorFrequency(-1e6);
}
void TFormMain::BKMClick() {
    StepGeneratorFrequency(-1e3);
}
void TFormMain::BHMClick() {
    StepGeneratorFrequency(-1);
}

// Sets the step of the mouse wheel only; the six buttons have fixed steps of 1 Hz, 1 kHz and 1
// MHz.
void TFormMain::RGClick(int i) {
    static const double steps[9] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    engine::signalGenerator().SigGenStep = steps[std::clamp(i, 0, 8)];
}

// Closes the panel and gives the instrument back to sweeping. The output is marked off before
// SGONClick, which then takes its off branch, stops the timer and zeroes the levels. Only
// afterwards, and only under USB control with an open device, is the sweep set-up rebuilt.
void TFormMain::RG_OFFClick() {
    InstrumentSettings& s = instrumentSettings();
    engine::SetMenusEnabled(true);
    GroupSigGen->hide();
    SignalGenerator->setChecked(false);
    s.SignalGenerator = false;
    ShowGeneratorOutput(false);
    SGONClick();
    if (s.ControlMode == 2 && engine::usb().USBDeviceOpen) {
        if (!mainWindow().FirstFormCreate) engine::BuildUSBSegmentTable();
        engine::StopUSBSweep();
        try {
            // A missing device is caught so that the statements after it, among them the
            // SweepSetupChanged mark and the level panel update, still run.
            engine::LoadUSBDevice();
        } catch (const engine::EUSBDeviceNotFound&) {
            // Closed meanwhile: the next sweep start reports the missing instrument.
        }
        engine::TransferUSBIdleSegment();
        engine::StopUSBSweep();
        engine::SetUSBDDSLevels();
    }
    engine::sweepUpload().SweepSetupChanged = true;
    engine::UpdateLevelPanel();
}

// With the timer stopped no tick will end the modulation, so this handler does it: it waits for
// the stop, sets the levels and applies the frequency as a plain carrier. ModMode must be kModNone
// by then, as WSGChange reads it. With the output off only the setting changes.
void TFormMain::RadioNoModClick() {
    InstrumentSettings& s = instrumentSettings();
    s.ModMode = engine::kModNone;
    TSGA->stop();
    engine::ResetModulationCache();
    if (!GeneratorOutputOn()) return;
    if (engine::identification().ModulationAvailable) CheckSigGenResult(false);
    engine::SetUSBDDSLevelsTo(s.SigGenAmp, engine::signalGenerator().SigGenLOAmp);
    WSGChange();
}

// Sends nothing itself. The mode is part of the values TSGATimer compares, so the next tick finds
// the change and starts the new modulation.
void TFormMain::SelectModulation(int mode) {
    instrumentSettings().ModMode = mode;
    if (GeneratorOutputOn())
        TSGA->start();
    else
        TSGA->stop();
}

void TFormMain::RadioAMClick() {
    SelectModulation(engine::kModAM);
}
void TFormMain::RadioFMClick() {
    SelectModulation(engine::kModFM);
}
void TFormMain::RadioPulseClick() {
    SelectModulation(engine::kModPulse);
}

void TFormMain::EModFreqChange() {
    if (mainWindow().SuppressControlEvents) return;
    instrumentSettings().ModFreq = StrToFloat(EModFreq->text().toStdString());
}

// AMDepth, not ModAMi, is what the tick compares and sends, so UpdateAMDepth has to follow the new
// value.
void TFormMain::EAMChange() {
    if (mainWindow().SuppressControlEvents) return;
    instrumentSettings().ModAMi = StrToFloat(EAM->text().toStdString());
    engine::UpdateAMDepth();
}

void TFormMain::EFMChange() {
    if (mainWindow().SuppressControlEvents) return;
    instrumentSettings().ModFM = StrToFloat(EFM->text().toStdString());
}

// The rate slider sets the period, and the period is the upper end of TrackDC. Lowering the
// maximum can pull the duty value down with it: a value of 800 becomes 500 when the period drops
// to 500.
void TFormMain::TrackRateChange() {
    engine::SignalGeneratorState& g = engine::signalGenerator();
    instrumentSettings().ModPRate = TrackRate->value();
    g.CWPeriod1 = engine::CWPeriod1Of(TrackRate->value(), TrackRate->maximum());
    LPF->setText(QString::fromStdString(engine::PulseRateText(g.CWPeriod1)));
    LPF->adjustSize();
    // Aligns the label to the slider's right end, so it needs the width from adjustSize. The
    // slider starts at 8 and is 234 wide, its right edge is 241, and a 60 pixel label goes to 181.
    LPF->move(TrackRate->geometry().right() - LPF->width(), LPF->y());
    {
        // Blocked so that a value pulled down by the new maximum does not run the handler by
        // itself; the call below runs it once, also when only the maximum changed.
        const QSignalBlocker block(TrackDC);
        TrackDC->setMaximum(g.CWPeriod1);
    }
    TrackDCChange();
}

void TFormMain::TrackDCChange() {
    engine::signalGenerator().CWPeriod2 = TrackDC->value();
    instrumentSettings().ModPDC = TrackDC->value();
    LPD->setText(
        QString::fromStdString(engine::DutyCycleText(TrackDC->value(), TrackDC->maximum())));
    LPD->adjustSize();
    LPD->move(TrackRate->geometry().right() - LPD->width(), LPD->y());
}

// Stores Hz, so a frequency can be recalled under another unit: 7,000,000 saved in MHz comes back
// as 7000 in kHz.
void TFormMain::SFClick(int i) {
    engine::signalGenerator().SavedFreqs[static_cast<size_t>(std::clamp(i, 1, 9))] =
        instrumentSettings().SigGenFreq;
    UpdateSavedFreqCaptions();
}

void TFormMain::RFClick(int i) {
    const double f = engine::signalGenerator().SavedFreqs[static_cast<size_t>(std::clamp(i, 1, 9))];
    const int unit = std::clamp(CSGU->currentIndex(), 0, 2);
    const double n = f / engine::SigGenUnits[static_cast<size_t>(unit)];
    // Written as a negated comparison so that an empty slot holding 0, a negative number and a NaN
    // all leave the output untouched.
    if (!(n > 0)) return;
    ShowGeneratorNumber(n);
    WSGChange();
}

void TFormMain::UpdateSavedFreqCaptions() {
    for (int i = 1; i <= 9; ++i) {
        const QString caption = QString::fromStdString(engine::SavedFreqCaption(
            i, engine::signalGenerator().SavedFreqs[static_cast<size_t>(i)]));
        SF[static_cast<size_t>(i)]->setText(caption);
        RF[static_cast<size_t>(i)]->setText(caption);
    }
}

void TFormMain::LO_onClick() {
    // The action toggles its own check; this is all the handler does.
}

// The positions are 0 top left, 1 top right, 2 bottom left and 3 bottom right, and the item names
// must be in the same order.
void TFormMain::SetSigGenPos(int pos) {
    mainWindow().SigGenPos = pos;
    TickCornerItems(kSigGenPosItems, pos);
    FormResize();
}

// Ticks at most one of the four, looked up by object name; a name that is not found is skipped. A
// position outside 0 to 3 clears all the ticks.
void TFormMain::TickCornerItems(const char* const (&items)[4], int pos) {
    for (int k = 0; k < 4; ++k)
        if (auto* a = findChild<QAction*>(QString::fromLatin1(items[k]))) a->setChecked(k == pos);
}

void TFormMain::opLeft1Click() {
    SetSigGenPos(0);
}
void TFormMain::opRight1Click() {
    SetSigGenPos(1);
}
void TFormMain::BottomLeft1Click() {
    SetSigGenPos(2);
}
void TFormMain::BottomRight1Click() {
    SetSigGenPos(3);
}

// ---- modulation --------------------------------------------------------------------------------

bool TFormMain::CheckSigGenResult(bool ok) {
    engine::SignalGeneratorState& g = engine::signalGenerator();
    if (g.StopFailureShown) return false;
    if (engine::WaitUSBModulationStopped(1) >= 0) return true;
    // Set, and the timer stopped, before the message opens: a message box runs its own event loop,
    // in which a tick could otherwise enter here again.
    g.StopFailureShown = true;
    TSGA->stop();
    ShowMessage(kStopFailureText);
    // From the close query the window is closing already.
    if (!ok) QTimer::singleShot(0, this, [this] { close(); });
    return false;
}

// The values are filled in by position, so their order has to match the fields of
// ModulationValues.
engine::ModulationValues TFormMain::CurrentModulationValues() const {
    const InstrumentSettings& s = instrumentSettings();
    const engine::SignalGeneratorState& g = engine::signalGenerator();
    return {s.ModMode,   s.ModFreq,   s.AMDepth,
            s.ModFM,     s.SigGenAmp, s.SigGenFreq,
            g.CWPeriod1, g.CWPeriod2, CMon->isChecked() ? 1 : 0};
}

void TFormMain::SendModFrequency() {
    const InstrumentSettings& s = instrumentSettings();
    // The divisor depends on the mode, so ModMode must hold the real mode here. The word stays 64
    // bits wide until the range check, after which it fits an int; a rejected word leaves the
    // previous frequency in the instrument.
    const int divisor = engine::CalcModDivisor(s.ModMode, s.ModFreq);
    const int64_t word = engine::ModFrequencyWord(divisor, s.ModFreq);
    // A word beyond the request's 16 bits would cost the connection.
    if (word < 0 || word > engine::kMaxModFrequencyWord) {
        ShowStatus(engine::kModFrequencyTooHighText);
        return;
    }
    engine::SetUSBModulationFrequency(static_cast<int>(word));
}

void TFormMain::SendModulationStep(engine::ModStep step) {
    InstrumentSettings& s = instrumentSettings();
    const engine::SignalGeneratorState& g = engine::signalGenerator();
    switch (step) {
    case engine::ModStep::SetCarrierOnly: {
        // WSGChange takes its carrier path only for kModNone, so the mode is replaced for this one
        // call. It has to be put back before the next step, since SendModFrequency computes its
        // divisor from it.
        const int mode = s.ModMode;
        s.ModMode = engine::kModNone;
        WSGChange();
        instrumentSettings().ModMode = mode;
        break;
    }
    case engine::ModStep::SendModFrequency:
        SendModFrequency();
        break;
    case engine::ModStep::SetAMAmplitude:
        engine::SetUSBAMAmplitude(s.SigGenAmp);
        break;
    case engine::ModStep::SetDDSLevels:
        engine::SetUSBDDSLevelsTo(s.SigGenAmp, g.SigGenLOAmp);
        break;
    case engine::ModStep::SendAMDepth:
        engine::SetUSBAMDegree(engine::AMDegreeWord(RadioAM->isChecked(), s.AMDepth, s.SigGenAmp));
        break;
    case engine::ModStep::SendFMDeviation:
        engine::SetUSBFMDegree(
            engine::FMDegreeWord(RadioFM->isChecked(), s.ModFM, engine::usbSettings().USBDDSClock));
        break;
    case engine::ModStep::CWPeriod1:
        engine::SetUSBCWPeriod1(g.CWPeriod1);
        break;
    case engine::ModStep::CWPeriod2:
        engine::SetUSBCWPeriod2(g.CWPeriod2);
        break;
    }
}

// Pulse mode passes a divisor of 0 instead of computing one. A duty slider at its maximum is
// reported to the plan as a case of its own. The switchbox is written only if the plan gives a
// value of 0 or more, and the start request comes last, after the settings it runs with.
void TFormMain::StartModulation() {
    const InstrumentSettings& s = instrumentSettings();
    const int divisor =
        s.ModMode == engine::kModPulse ? 0 : engine::CalcModDivisor(s.ModMode, s.ModFreq);
    const engine::ModulationStart st = engine::PlanModulationStart(
        s.ModMode, CMon->isChecked(), TrackDC->value() == TrackDC->maximum(), divisor);
    if (st.Switchbox2 >= 0) engine::SetUSBSwitchbox2(st.Switchbox2);
    engine::SetUSBCWPeriod3(st.CWPeriod3);
    engine::StartUSBModulation(st.StartMode);
}

// The conditions are tested before the timer is stopped, so a tick that may not run yet leaves it
// going and the next one tries again.
void TFormMain::TSGATimer() {
    const InstrumentSettings& s = instrumentSettings();
    // 1.
    engine::ModulationTickInputs in;
    in.StartupFinished = !mainWindow().FirstFormCreate;
    in.ModMode = s.ModMode;
    in.ModulationAvailable = engine::identification().ModulationAvailable;
    in.DeviceOpen = engine::usb().USBDeviceOpen;
    in.USBControl = s.ControlMode == 2;
    in.OutputOn = GeneratorOutputOn();
    if (!engine::ModulationTickRuns(in)) return;
    // 2.
    TSGA->stop();
    // 3.
    const engine::ModulationValues now = CurrentModulationValues();
    engine::SignalGeneratorState& g = engine::signalGenerator();
    const engine::ModulationUpdate update = engine::PlanModulationUpdate(g.Cache, now);
    // Running modulation has to end before its values are replaced; with nothing changed it is not
    // interrupted.
    if (update.Changed && !CheckSigGenResult(false)) return;
    // 4.
    for (engine::ModStep step : update.Steps)
        SendModulationStep(step);
    // 5.
    g.Cache = now;
    // 6.
    if (update.Changed) {
        WaitMs(0);
        StartModulation();
    }
    // 7.
    TSGA->start();
}

void TFormMain::ShowModulationControls() {
    MainWindowState& m = mainWindow();
    const InstrumentSettings& s = instrumentSettings();
    // The earlier flag is put back instead of false, so a caller that already suppresses events
    // keeps them suppressed. Without the flag, each setText would run its handler and write the
    // rounded text back into the settings.
    const bool suppressed = m.SuppressControlEvents;
    m.SuppressControlEvents = true;
    QRadioButton* radios[4] = {RadioNoMod, RadioAM, RadioFM, RadioPulse};
    radios[std::clamp(s.ModMode, 0, 3)]->setChecked(true);
    EModFreq->setText(QString::fromStdString(FloatToStr(s.ModFreq)));
    EAM->setText(QString::fromStdString(FloatToStr(s.ModAMi)));
    EFM->setText(QString::fromStdString(FloatToStr(s.ModFM)));
    m.SuppressControlEvents = suppressed;
}

void TFormMain::ShowModulationSettings() {
    ShowModulationControls();
    const int unit = std::clamp(CSGU->currentIndex(), 0, 2);
    ShowGeneratorNumber(instrumentSettings().SigGenFreq /
                        engine::SigGenUnits[static_cast<size_t>(unit)]);
}

// Test start without the timer and its cache: it sends frequency, amplitude and AM degree
// directly, with the FM degree at 0, and takes the start mode from Edit1.
void TFormMain::Button2Click() {
    const InstrumentSettings& s = instrumentSettings();
    int divisor =
        engine::ModDivisorOf(RadioFM->isChecked() ? engine::kModFM : engine::kModAM, s.ModFreq);
    if (RadioFM->isChecked()) divisor = 12;
    if (!engine::identification().ModulationAvailable) return;
    const int64_t word = engine::ModFrequencyWord(divisor, s.ModFreq);
    if (word < 0 || word > engine::kMaxModFrequencyWord) {
        ShowStatus(engine::kModFrequencyTooHighText);
        return;
    }
    engine::SetUSBModulationFrequency(static_cast<int>(word));
    engine::SetUSBAMAmplitude(s.SigGenAmp);
    engine::SetUSBAMDegree(engine::AMDegreeWord(true, s.AMDepth, s.DDS2Amp));
    engine::SetUSBFMDegree(0);
    engine::StartUSBModulation(static_cast<int>(StrToFloat(Edit1->text().toStdString())));
}

void TFormMain::Button3Click() {
    ShowStatus("stopping");
    int n = 0;
    // Ends at the answer 115 or after 501 attempts, as the count is tested after each try. A count
    // below 501 in the status line therefore means that the answer came.
    do {
        ++n;
        WaitMs(0);
    } while (engine::StopUSBModulation(1) != 115 && n <= 500);
    ShowStatus(std::to_string(n));
}

// ---- the instrument file's reader --------------------------------------------------------------

void TFormMain::ShowGeneratorSetting(bool on) {
    SignalGenerator->setChecked(on);
    if (on && instrumentSettings().InstrumentKind >= 0) GroupSigGen->show();
}

// The handler is called as well because valueChanged is not emitted when the position stays the
// same. When it does change the handler runs twice, with the same result.
void TFormMain::SetGeneratorTrackRate(int position) {
    TrackRate->setValue(position);
    TrackRateChange();
}

void TFormMain::SetGeneratorTrackDC(int position) {
    TrackDC->setValue(position);
    TrackDCChange();
}

void TFormMain::SetGeneratorMonitor(bool checked) {
    CMon->setChecked(checked);
}

// The rate has to come first, since it sets the maximum of TrackDC that the second line halves.
// The rate goes to 15000, half of 30000.
void TFormMain::CenterGeneratorTrackBars() {
    SetGeneratorTrackRate(TrackRate->maximum() / 2);
    SetGeneratorTrackDC(TrackDC->maximum() / 2);
}

} // namespace core
