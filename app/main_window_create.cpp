// The main window's creation handler. It runs once when the window is created at start-up
// and again on the live window after an instrument switch or a state recall: the one-time
// steps are guarded by FirstFormCreate, the run-time controls are created only while
// RuntimeControlsPending and merely reconfigured afterwards.

#include "app/all_settings.h"
#include "app/form_main.h"
#include "app/main_window_settings.h"
#include "app/sweep_controls.h"
#include "core/debug_log.h"
#include "core/help.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/os_info.h"
#include "core/paths_file.h"
#include "core/readout_texts.h"
#include "core/screen_utils.h"
#include "core/window_positions.h"
#include "display/markers.h"
#include "display/trace_model.h"
#include "engine/brix_startup.h"
#include "engine/capture_thread.h"
#include "engine/codec_binding.h"
#include "engine/firmware_flash.h"
#include "engine/libusb_binding.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_dds.h"
#include "engine/sample_rings.h"
#include "engine/sweep_grid.h"
#include "engine/usb_identification.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"
#include "files/data_import.h"
#include "files/services.h"
#include "platform/paint_box.h"
#include "platform/perf_counter.h"
#include "platform/program_folder.h"
#include "setup/graph_library.h"
#include "setup/services.h"
#include "tools/switch_library.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace core {

namespace {

QColor ToQColor(display::TColor c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

display::TColor ButtonFaceColor() {
    const QColor c = QApplication::palette().color(QPalette::Button);
    return static_cast<display::TColor>(c.red()) | (static_cast<display::TColor>(c.green()) << 8) |
           (static_cast<display::TColor>(c.blue()) << 16);
}

void SetFontColor(QLabel* label, display::TColor color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ToQColor(color));
    label->setPalette(pal);
}

// The value of a Smith-chart line as its label: truncated to two decimals.
std::string SmithLineLabel(double value) {
    return FloatToStr(std::trunc(value * 100.0) / 100.0);
}

// The scale factor of a trace's labels: 10^(3 (unit exponent of the display type + YMult)).
double LabelScale(int displayType, int yMult) {
    const int base = displayType >= 0 && displayType < static_cast<int>(BasePrefix.size())
                         ? BasePrefix[static_cast<size_t>(displayType)]
                         : 0;
    return std::pow(10.0, 3.0 * (base + yMult));
}

bool IsSmithType(int type) {
    return type == display::kTypeSmith || type == display::kTypeSmithRenormalized;
}

} // namespace

bool TFormMain::InterfaceWorks() const {
    const InstrumentSettings& s = instrumentSettings();
    return (s.ControlMode < 2 && engine::PortDriverStarted()) ||
           (s.ControlMode == 2 && engine::usb().USBDeviceOpen);
}

void TFormMain::FormCreate() {
    MainWindowState& m = mainWindow();
    InstrumentSettings& s = instrumentSettings();
    display::TraceSettings& tr = display::traces();
    const std::string folder = platform::ProgramFolder();

    // 1.
    BringToFront();
    // The sweep display and the capture threads report to this window; the settings readers
    // reach its instrument menus.
    engine::SetSweepWindow(this);
    engine::SetCaptureMainWindow(this);
    engine::SetPluginWindow(this);
    files::SetImportSweepCommands(this);
    m.Menus = this;
    // 2. The switch library only switches test-set control on when it is there.
    if (!tools::switchLibrary().SwitchDLLLoaded)
        tools::LoadSwitchDLL(folder + tools::kSwitchLibraryName);
    // 3.
    MeasureNonClientSize();
    m.MarCapTopDefault = m.NonClientHeight / 10 + 16;
    m.MarCapTop = m.MarCapTopDefault + 1;
    m.LabelDblClicked = false;
    // 4.
    osInfo().WindowsProduct = static_cast<uint8_t>(OSSystemReport());
    SelectHelpViewer(instrumentSettings(), folder);
    // 5. The users of audio-level control test SonvarLoaded.
    if (IsVistaOrLater(osInfo().WindowsProduct)) engine::LoadSonvar(engine::SonvarFileName());
    // 6.
    VirtualKeyboard1->setVisible(!TOSInfo::IsWOW64());
    // 7.
    if (m.FirstFormCreate) {
        engine::ScanDLLDevices(1);
        ApplyHelpLinks();
        LoadPaths();
    }
    // 8. The help file (program folder + "ZELK.HLP") is handed to the viewer by Help2Click.
    // 9.
    for (QLabel* l :
         {TotalMemoryLabel, FreeMemoryLabel, ProcessMemoryLabel, MemoryLeakLabel, DebugStatusLabel})
        l->hide();
    // 10.
    s.BrixPresent = engine::BrixAvailable();
    SelectInstrument1->menuAction()->setVisible(s.BrixPresent || s.PluginAnalyzerCount > 0);
    BRIXVNA1->setVisible(s.BrixPresent);
    // 11.
    SetDisplayMemoryDefaults();
    // 12. pending: ShowZoomControls(False) of the diagrams hides the zoom controls here.
    m.InZoom = false;
    // 13. Display defaults; settings missing from the files keep them.
    m.GridColor = 0xFFFFFF;
    m.SmithGridColor = 0xFFFFFF;
    m.ScreenBackColor = ButtonFaceColor();
    m.BackColor = m.ScreenBackColor;
    tr.GraphColor[1] = display::clBlue;
    tr.GraphColor[2] = display::clRed;
    tr.TraceEnabled[1] = true;
    tr.TraceEnabled[2] = true;
    tr.DisplayType[1] = 0;
    tr.DisplayType[2] = 1;
    tr.YRefPos[1] = 10.0;
    m.DisplaySettings = true;
    m.RefLineThere = false;
    // 14.
    setAcceptDrops(true);
    // 15.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m.FullRedraw = true;
    for (QWidget* w : {PaintBox1, PaintBox2, PaintBoxBack, PaintBoxSmithBack})
        w->setAttribute(Qt::WA_TranslucentBackground, true);
    m.WheelToggle = false;
    // 16.
    m.ReSmithLines = {0.33333, 1, 3};
    m.ImSmithLines = {0.33333, 1, 3};
    m.ReSmithLineLabels.clear();
    m.ImSmithLineLabels.clear();
    for (double v : m.ReSmithLines)
        m.ReSmithLineLabels.push_back(SmithLineLabel(v));
    for (double v : m.ImSmithLines)
        m.ImSmithLineLabels.push_back(SmithLineLabel(v));
    // 17.
    LoadAllSettings();
    ShowModulationSettings();
    // 18.
    CopyS11S11to1->setVisible(false);
    Enone->setChecked(m.EnfSweep == 0);
    E11->setChecked((m.EnfSweep & 1) != 0);
    E21->setChecked((m.EnfSweep & 2) != 0);
    E22->setChecked((m.EnfSweep & 4) != 0);
    E12->setChecked((m.EnfSweep & 8) != 0);
    // 19. pending: CreateMarkerCaptions and UpdateMarkerVisibilities of the diagrams. The
    // marker sizes follow the density they were set for ("MarkerDPI=", 0: the screen's).
    InitScreenScaling(display::markers().MarkerDPI);
    // 20.
    s.USB_LockDisabled = s.USB_LockDisabled || osInfo().NoUSBAbort;
    // 21.
    HardresetDDS1->setVisible(s.EnableReset && s.InstrumentKind == 3);
    PowercycleZELK1->setVisible(s.EnableReset);
    // 22. pending: ApplyLParserTextSize of the realtime-expression dialog.
    LParser->clear();
    LBig->setChecked(m.LParserTextSize == 1);
    // 23.
    s.AuxCodecAvailable = s.AuxCodecAvailable && s.FreqDLLLoaded && s.ControlMode == 2;
    s.AuxAudioAvailable = s.AuxCodecAvailable && s.ZELK_Mode != 2;
    // 24. pending: UpdateToolsMenu of the user tools.
    // 25.
    CreateMainWindowParts();
    // 26., 27.
    BindOptionalLibraries();
    // 28. pending: UpdateMarkerVisibilities of the diagrams.
    PaintBoxSmithBack->lower();
    PaintBoxBack->lower();
    // 29.
    OperationMode->menuAction()->setVisible(s.InstrumentKind >= 0);
    AutosaveMemorySpaces1->setChecked(m.MemAuto);
    AutoretrieveMemorySpaces1->setChecked(m.MemAutoRetrieve);
    // 30.
    if (m.FirstFormCreate) {
        const WindowPosition& pos = windowPositions()["MainF"];
        setGeometry(pos.Left, pos.Top, pos.Width, pos.Height);
        if (m.RestoreStorageScreenPending) UpdateStorageScreenVisibility(*this);
    }
    // 31. pending: the processing indicator of the data logging.
    engine::MeasurementData& grid = engine::measurement();
    if (grid.NPoints < 1) grid.NPoints = grid.NPointsDisplay = engine::kDefaultNPoints;
    engine::AllocateSweepArrays();
    m.AverageCount = 0;
    // 32.
    if (s.InstrumentKind >= -999 && s.InstrumentKind <= -2) {
        engine::SelectDLLDevice();
    } else if (s.InstrumentKind == -1) {
        StartBrixHardware(*this);
        SelectInstrument1->menuAction()->setVisible(true);
        BRIXVNA1->setVisible(true);
        ZELK1->setChecked(false);
        BRIXVNA1->setChecked(true);
    } else if (s.InstrumentKind >= 0 && s.InstrumentKind <= 999) {
        // 33.
        setWindowTitle(QString::fromLatin1(kMainCaption));
        // 34.
        engine::Find_USB_Devices(*this);
        engine::InitInterface(false, false, *this);
        // 35.
        if (InterfaceWorks()) CheckSoundDevices();
        // 36.
        if (s.InstrumentKind == 3 && settingsSession().FirstStartAutoPreMult) {
            s.DDSPreMultN = 10;
            s.HWClockFactor = 1.0;
            s.PreMultOn = true;
        }
        // 37.
        if (engine::usb().USBDeviceOpen && debugLog().DebugLevel == 5 && m.FirstFormCreate) {
            const engine::FirmwareVersionNumber v = engine::identification().FirmwareVersion;
            DebugLog("Firmware v" + std::to_string(v.Major) + "." + std::to_string(v.Minor));
            if (engine::ReadUSBFlashDump())
                DebugLogHexDump(s.InstrumentKind < 3 ? 8192 : 32768, "Flash");
            DebugLog("END");
        }
        // 38.
        if (engine::PortDriverStarted() && s.ControlMode < 2) engine::SetS11S21Switch();
        // 39.
        if (s.ControlMode == 2 && engine::usb().USBDeviceOpen) {
            // The instrument is open, so this raises nothing; a failed transfer ends it.
            if (s.InstrumentKind == 3) engine::SetUSBPreMult();
            engine::SwitchUSBPower(s.USB_EnergyMode > 0 ? 1 : 0);
        }
        // 40.
        if (!engine::usb().USBDeviceOpen && !engine::PortDriverStarted()) s.IniComplete = false;
        // 41.
        LOverload->hide();
        LNoSync->hide();
        if (s.SampleRateUncalibrated) ShowStatus(StatusText() + "    Recalibrate Sampling Rate!");
        // 42.
        if (platform::QueryPerformanceFrequency() <= 0) s.IniComplete = false;
        // 43.
        ForwdClick();
        if (!InterfaceWorks()) ShowStatus("No ZELK hardware detected!");
    }
    // 44.
    m.RuntimeControlsPending = false;
    ++m.FormCreateRuns;
}

void TFormMain::ApplyHelpLinks() {
    LoadHelpLinks(platform::ProgramFolder());
    const std::vector<TLink>& links = help().HelpLinks;
    for (size_t k = 0; k < HelpLinks.size(); ++k) {
        const bool present = k < links.size();
        if (present) HelpLinks[k]->setText(QString::fromStdString(links[k].Caption));
        HelpLinks[k]->setVisible(present);
    }
    Home2->setVisible(HelpLinks[0]->isVisible());
}

void TFormMain::BindOptionalLibraries() {
    MainWindowState& m = mainWindow();
    // 26. A post-processing library that cannot be bound switches post-processing off.
    if (m.PostProcessing > 0 && !m.PostDLL.empty()) {
        if (files::LoadPostProcessDLL(m.PostDLL) != 0) m.PostProcessing = 0;
    }
    // 27. The background picture, silently absent when its library or file fails.
    ImageCust->hide();
    if (m.svg_autoload && !m.svg_filename.empty() && !m.svg_dllname.empty()) {
        std::string filter;
        if (setup::LoadGraphDLL(m.svg_dllname, filter) == 0) {
            setup::GraphLibrary& g = setup::graphLibrary();
            m.GraphFilter = filter;
            g.LoadGraph(m.svg_filename.c_str());
            if (g.GraphLoaded()) {
                ImageCust->show();
                // pending: the picture is painted into ImageCust by the diagrams' background
                // builder (DoPaint at 0, 0 with scale 1 x 1 on a ScreenBackColor ground).
            }
        }
    }
}

void TFormMain::CreateMainWindowParts() {
    MainWindowState& m = mainWindow();

    // 1. The USB library. A library that is already bound stays bound: the instrument may be
    // open through it.
    const int result = engine::libUsb().LibUSBLoaded ? 0 : engine::LoadLibUSB();
    if (result >= 0) {
        // libusb 0.1 keeps no version record, so there is no version to report or to check
        // against the USB_Lock feature.
        m.LibUSBStatus =
            "Load LibUSB result = " + std::to_string(result) + "  Version: no version record";
        if (debugLog().DebugLevel > 1) DebugLog(m.LibUSBStatus);
    } else {
        m.LibUSBStatus = "No LibUSB driver installed";
        if (debugLog().DebugLevel > 1)
            DebugLog("Load LibUSB failed. Result = " + std::to_string(result));
    }
    // 2. pending: the FFT of the time-domain view is created by the time domain on first use.

    // 3. The parser: created once, with its variables, values, aliases and slots.
    if (!m.MainParser) {
        m.MainParser = std::make_unique<MainParserData>(CreateMainParser(m.ParserAlias));
        m.ParserValues = InitialParserValues();
    }
    // 4. Every run recompiles all twelve expressions.
    CompileParserSlots(*m.MainParser, m.CustomExpr, m.SubExpr);
    // 5.
    for (int k = 1; k <= 6; ++k)
        P_Cus[k]->setText(
            QString::fromStdString(display::TraceSourceName(display::kSourceFirstCustom + k - 1)));
    // pending: CreateMarkerCaptions of the diagrams.

    // A window made after the first one (a re-created main window) has none of its own yet.
    if (m.RuntimeControlsPending || !MarkerReadoutLabels[0]) CreateRuntimeControls();
    ConfigureRuntimeControls();
}

void TFormMain::CreateRuntimeControls() {
    QWidget* p = centralWidget();
    for (int k = 0; k <= 6; ++k) {
        if (MarkerReadoutLabels[k]) continue;
        auto* l = new QLabel(p);
        l->setObjectName(QStringLiteral("MarkerReadout%1").arg(k));
        l->setCursor(Qt::PointingHandCursor);
        l->setContextMenuPolicy(Qt::CustomContextMenu);
        MarkerReadoutLabels[k] = l;
    }
    for (int t = 1; t <= display::kTraceCount; ++t) {
        if (RefLabels[t]) continue;
        auto make = [p](const QString& name) {
            auto* l = new QLabel(p);
            l->setObjectName(name);
            l->setCursor(Qt::PointingHandCursor);
            l->setAttribute(Qt::WA_TranslucentBackground, true);
            return l;
        };
        RefLabels[t] = make(QStringLiteral("RefLabel%1").arg(t));
        ScaleLabels[t] = make(QStringLiteral("ScaleLabel%1").arg(t));
        TraceSourceLabels[t] = make(QStringLiteral("TraceSourceLabel%1").arg(t));
        TraceDisplayLabels[t] = make(QStringLiteral("TraceDisplayLabel%1").arg(t));
        auto* box = new QCheckBox(p);
        box->setObjectName(QStringLiteral("TraceCheckBox%1").arg(t));
        box->setFixedWidth(17);
        connect(box, &QCheckBox::clicked, this, [this, t] { CTraceClick(t); });
        TraceCheckBoxes[t] = box;
    }
}

void TFormMain::CTraceClick(int trace) {
    MainWindowState& m = mainWindow();
    if (m.SuppressControlEvents) return;
    display::traces().TraceEnabled[trace] = TraceCheckBoxes[trace]->isChecked();
    m.RedrawRequest = true;
    // pending: the rest of the trace switch (legend, scales) of the diagrams.
}

void TFormMain::ConfigureRuntimeControls() {
    MainWindowState& m = mainWindow();
    display::TraceSettings& tr = display::traces();

    // 6. Marker readout labels.
    for (int k = 0; k <= 6; ++k) {
        QLabel* l = MarkerReadoutLabels[k];
        CopyControlFont(l, Labelfl);
        l->move(l->x(), m.MarCapTop);
        l->setAutoFillBackground(!transparent->isChecked());
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, ToQColor(m.ScreenBackColor));
        l->setPalette(pal);
        l->setVisible(true);
        l->raise();
    }
    // 7.
    for (int t = 1; t <= display::kTraceCount; ++t)
        m.TraceUnits[t] = std::string(display::DisplayTypeUnit(tr.DisplayType[t]));
    // 8., 9. Reference and scale labels.
    for (int t = 1; t <= display::kTraceCount; ++t) {
        const double g = LabelScale(tr.DisplayType[t], tr.YMult[t]);
        const bool shown = tr.TraceEnabled[t] && !IsSmithType(tr.DisplayType[t]);
        const QString hint = QStringLiteral("Trace %1").arg(t);
        QLabel* ref = RefLabels[t];
        ref->setText(QString::fromStdString("<Ref" + std::to_string(t) + "\r\n " +
                                            FloatToStr(tr.YRefLevel[t] / g) + m.TraceUnits[t]));
        ref->setVisible(shown);
        SetFontColor(ref, tr.GraphColor[t]);
        ref->setToolTip(hint);
        QLabel* scale = ScaleLabels[t];
        scale->setText(
            QString::fromStdString(FloatToStr(tr.YPerDiv[t] / g) + m.TraceUnits[t] + "/"));
        scale->setVisible(shown);
        SetFontColor(scale, tr.GraphColor[t]);
        scale->setToolTip(hint);
    }
    engine::UpdateSweepLabels();
    // 10. Check boxes, set without their click handler acting.
    m.SuppressControlEvents = true;
    const int x0 = ComboTo->x() + ComboTo->width() + 13;
    const int step = (m.NonClientHeight - 46) / 2 + 117;
    for (int j = 1; j <= 3; ++j) {
        const int top = height() - 110 - m.NonClientHeight + 46;
        const int left = (j - 1) * step + x0;
        for (int t : {2 * j - 1, 2 * j}) {
            QCheckBox* box = TraceCheckBoxes[t];
            box->setVisible(((m.CheckBoxes >> (t - 1)) & 1) != 0);
            box->setChecked(tr.TraceEnabled[t]);
            box->move(left, t == 2 * j - 1 ? top : top + 23);
        }
    }
    m.SuppressControlEvents = false;
    // 11. Trace source labels.
    int widest = 0;
    for (int t = 1; t <= display::kTraceCount; ++t) {
        QLabel* l = TraceSourceLabels[t];
        QCheckBox* box = TraceCheckBoxes[t];
        l->setVisible(box->isVisibleTo(centralWidget()));
        l->setText(QString::fromStdString(display::TraceSourceName(tr.TraceType[t])));
        l->adjustSize();
        SetFontColor(l, tr.GraphColor[t]);
        l->move(box->x() + 18, box->y() + 1);
        const int code = tr.TraceType[t];
        if (code >= display::kSourceFirstCustom && code <= display::kSourceFirstCustom + 5)
            l->setToolTip(QString::fromStdString("Trace " + std::to_string(t) + ": " +
                                                 m.CustomExpr[code - 26 - 1]));
        else
            l->setToolTip(QStringLiteral("Trace %1").arg(t));
        widest = std::max(widest, l->width());
    }
    // 12. Trace display labels, then all moved right of the widest source label.
    for (int t = 1; t <= display::kTraceCount; ++t) {
        QLabel* l = TraceDisplayLabels[t];
        QCheckBox* box = TraceCheckBoxes[t];
        l->setVisible(box->isVisibleTo(centralWidget()));
        l->setText(
            QString::fromStdString(std::string(display::DisplayTypeName(tr.DisplayType[t]))));
        l->adjustSize();
        SetFontColor(l, tr.GraphColor[t]);
        l->move(box->x() + 65, TraceSourceLabels[t]->y());
        l->setToolTip(QStringLiteral("Trace %1").arg(t));
        l->move(TraceSourceLabels[t]->x() + widest + 3, l->y());
    }
}

void TFormMain::CheckSoundDevices() {
    MainWindowState& m = mainWindow();
    InstrumentSettings& s = instrumentSettings();
    // 1. Without the legacy mixer the devices are chosen by name.
    if (NoMixerControl(osInfo().WindowsProduct, s.MixerOn)) {
        m.SoundDeviceIndex = std::max(0, engine::FindCaptureDevice(s.SoundDevice, 2));
        m.AuxSoundDeviceIndex = std::max(0, engine::FindCaptureDevice(s.AuxSoundDevice, 1));
        return;
    }
    // 2. The mixers' names.
    engine::ListMixers();
    const std::vector<std::string>& names = engine::mixerList().SoundDeviceNames;
    bool mainFound = false, auxFound = false;
    for (const std::string& name : names) {
        if (name == s.SoundDevice) mainFound = true;
        if (name == s.AuxSoundDevice) auxFound = true;
    }
    // 3., 4. A stored name that no longer exists is replaced by the first device.
    if (!mainFound && !names.empty()) {
        s.IniComplete = false;
        s.SoundDevice = names.front();
    } else {
        m.SoundDeviceIndex = engine::FindCaptureDevice(names, s.SoundDevice, 2);
    }
    if (!auxFound && !names.empty()) {
        s.IniComplete = false;
        s.AuxSoundDevice = names.front();
    } else {
        m.AuxSoundDeviceIndex = engine::FindCaptureDevice(names, s.AuxSoundDevice, 1);
    }
    // 5.
    if (names.empty()) ShowStatus("ERROR: no sound device found!");
}

void TFormMain::ApplyWindowColor() {
    const MainWindowState& m = mainWindow();
    QPalette pal = palette();
    pal.setColor(QPalette::Window,
                 ToQColor(m.ExtendBackColor ? m.ScreenBackColor : ButtonFaceColor()));
    setPalette(pal);
}

} // namespace core
