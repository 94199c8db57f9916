#include "app/main_window_settings.h"

#include "app/form_main.h"
#include "app/forms.h"
#include "calibration/cal_file_browser.h"
#include "calibration/cal_file_commands.h"
#include "calibration/cal_kit.h"
#include "calibration/measurement_simulation.h"
#include "calibration/port_extension.h"
#include "core/common_settings.h"
#include "core/instrument_routines.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/rounding.h"
#include "core/settings_file.h"
#include "display/frequency_axis.h"
#include "display/grids.h"
#include "display/markers.h"
#include "display/rect_plot.h"
#include "display/trace_model.h"
#include "display/zoom_state.h"
#include "engine/signal_generator.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "files/frequency_list_editor.h"
#include "files/multiplier_table_files.h"
#include "files/touchstone_export.h"
#include "platform/paint_box.h"
#include "platform/program_folder.h"
#include "setup/sweep_settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>

#include <cmath>
#include <cstdio>
#include <memory>

namespace core {

namespace {

// The effective background of a transparent diagram: the window shows through this colour.
constexpr display::TColor kTransparentBackColor = 0x010101;

// The main window the reader applies to; none while no window exists (tests, fuzzing).
TFormMain* Window() {
    if (auto* w = dynamic_cast<TFormMain*>(engine::sweepGrid().Window)) return w;
    return forms().FormMain;
}

template <class T> T* Named(TFormMain& f, const char* name) {
    return f.findChild<T*>(QString::fromLatin1(name));
}

QMenu* SubMenu(QWidget* parent, QMenu* in, const char* name, const char* caption) {
    if (auto* m = parent->findChild<QMenu*>(QString::fromLatin1(name))) return m;
    QMenu* m = in ? in->addMenu(QString::fromUtf8(caption)) : new QMenu(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setTitle(QString::fromUtf8(caption));
    return m;
}

// The "&Display" menu of the menu bar.
QMenu* DisplayMenu(TFormMain& f) {
    if (auto* m = Named<QMenu>(f, "Display1")) return m;
    QMenu* m = f.menuBar()->addMenu(QStringLiteral("&Display"));
    m->setObjectName(QStringLiteral("Display1"));
    return m;
}

// A menu item the reader ticks, made where the window does not have it yet; the item's owner
// attaches its handler.
QAction* CheckItem(TFormMain& f, QMenu* menu, const char* name, const char* caption) {
    if (auto* a = Named<QAction>(f, name)) return a;
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    return a;
}

QAction* TransItem(TFormMain& f) {
    return CheckItem(f, DisplayMenu(f), "Trans", "Transparent Screen");
}
QAction* SSactiveItem(TFormMain& f) {
    return CheckItem(f, SubMenu(&f, DisplayMenu(f), "StorageScreen1", "&Storage Screen"),
                     "SSactive", "active");
}
// The storage screen's pop-up menu (marker pop-up), hidden unless the storage screen is on.
QMenu* StorageScreenMenu(TFormMain& f) {
    return SubMenu(&f, nullptr, "StorageScreen", "Storage Screen");
}
QAction* BigItem(TFormMain& f) {
    return CheckItem(f, SubMenu(&f, nullptr, "PopupCur", "Cursor"), "big", "text size big");
}
QAction* MBigItem(TFormMain& f) {
    return CheckItem(f, f.MenuOptions, "MBig", "Text Size Big");
}
QAction* OverlayItem(TFormMain& f) {
    return CheckItem(f, f.MenuOptions, "OverlayUnzoomed", "&Overlay Unzoomed");
}

void SetChecked(QAction* a, bool checked) {
    if (!a) return;
    const QSignalBlocker block(a);
    a->setChecked(checked);
}

void SetVisibleByName(TFormMain& f, const char* name, bool visible) {
    if (auto* w = Named<QWidget>(f, name))
        w->setVisible(visible);
    else if (auto* a = Named<QAction>(f, name))
        a->setVisible(visible);
}

// A flag that is the tick of a window's menu item: without a window the reader's value is kept
// as text and written back.
SettingBinding MenuTickSetting(QAction* (*item)(TFormMain&), ApplyHook apply = {}) {
    return {[item, apply = std::move(apply)](const std::string& text) {
                int n = 0;
                ParseKeyInteger(text, n);
                if (TFormMain* f = Window()) SetChecked(item(*f), n == 1);
                if (apply) apply();
            },
            [item]() -> SettingValue {
                TFormMain* f = Window();
                if (!f) return std::monostate{};
                return item(*f)->isChecked() ? 1LL : 0LL;
            }};
}

// A position of a window's label (the label holds it): vertical or horizontal.
SettingBinding LabelPositionSetting(QLabel* TFormMain::*label, bool vertical) {
    return {[label, vertical](const std::string& text) {
                TFormMain* f = Window();
                if (!f || !(f->*label)) return;
                QLabel* l = f->*label;
                int n = vertical ? l->y() : l->x();
                ParseKeyInteger(text, n);
                if (vertical)
                    l->move(l->x(), n);
                else
                    l->move(n, l->y());
            },
            [label, vertical]() -> SettingValue {
                TFormMain* f = Window();
                if (!f || !(f->*label)) return std::monostate{};
                return static_cast<long long>(vertical ? (f->*label)->y() : (f->*label)->x());
            }};
}

// The values of Smith-chart lines with their labels: the list gets the count read, a value
// that is missing is 0 and gets no label, the others the value cut to two significant digits.
SettingListBinding SmithLinesSetting(std::vector<double>& values,
                                     std::vector<std::string>& labels) {
    return {[&values] { return static_cast<int>(values.size()); },
            [&values](int i, int) -> SettingValue { return values[static_cast<size_t>(i)]; },
            [&values, &labels](int n, const SettingListItems& items) {
                values.assign(static_cast<size_t>(n), 0.0);
                labels.assign(static_cast<size_t>(n), std::string());
                for (size_t i = 0; i < items.size(); ++i) {
                    double x = 0;
                    if (!items[i][0] || !ParseKeyFloat(*items[i][0], x) || !std::isfinite(x))
                        continue;
                    values[i] = x;
                    bool faulted = false;
                    const double cut = TruncToDigits(2, x, &faulted);
                    labels[i] = FloatToStr(faulted ? x : cut);
                }
            }};
}

// The effective background after "TransScr=" and "BackColor=".
void ApplyBackground() {
    MainWindowState& m = mainWindow();
    m.ScreenBackColor = m.TransScr ? kTransparentBackColor : m.BackColor;
    // The window's colour-key transparency of the effective colour has no counterpart for Qt
    // top-level windows; the tick and the colour carry the setting.
    if (TFormMain* f = Window()) SetChecked(TransItem(*f), m.TransScr);
}

// "DisplaySettings=": bit 0 the rectangular diagram, bits 1 to 3 the Smith, polar and LCR
// displays, bits 8..15 and 16..23 the items of ComboFrom and ComboTo.
SettingBinding DisplaySettingsSetting() {
    return {[](const std::string& text) {
                MainWindowState& m = mainWindow();
                display::DiagramPresence& p = display::diagramPresence();
                int n = 0;
                ParseKeyInteger(text, n);
                m.DisplaySettings = (n & 1) != 0;
                p.SmithShown = (n & 2) != 0;
                p.PolarShown = (n & 4) != 0;
                p.LCRShown = (n & 8) != 0;
                TFormMain* f = Window();
                if (!f) return;
                // An item index the combo box does not have is not taken.
                for (auto [combo, index] : {std::pair{f->ComboFrom, (n >> 8) & 0xFF},
                                            std::pair{f->ComboTo, (n >> 16) & 0xFF}}) {
                    if (!combo || index >= combo->count()) continue;
                    const QSignalBlocker block(combo);
                    combo->setCurrentIndex(index);
                }
                f->PaintBox1->setVisible(m.DisplaySettings);
                SetVisibleByName(*f, "RefLine", m.DisplaySettings && m.RefLineThere);
                SetVisibleByName(*f, "RefLine_", m.DisplaySettings && m.RefLineThere);
                f->PaintBox2->setVisible(p.SmithShown || p.PolarShown);
            },
            []() -> SettingValue {
                const MainWindowState& m = mainWindow();
                const display::DiagramPresence& p = display::diagramPresence();
                long long n = (m.DisplaySettings ? 1 : 0) | (p.SmithShown ? 2 : 0) |
                              (p.PolarShown ? 4 : 0) | (p.LCRShown ? 8 : 0);
                if (const TFormMain* f = Window()) {
                    n |= static_cast<long long>(std::max(0, f->ComboFrom->currentIndex()) & 0xFF)
                         << 8;
                    n |= static_cast<long long>(std::max(0, f->ComboTo->currentIndex()) & 0xFF)
                         << 16;
                }
                return n;
            }};
}

// Diagrams > Zoom: X only, Y only, X and Y.
void ZoomModeMenuHandler(int mode) {
    TFormMain* f = Window();
    if (!f) return;
    const char* items[3] = {"XO", "Y", "XY"};
    for (int k = 0; k < 3; ++k)
        SetChecked(Named<QAction>(*f, items[k]), k == mode);
}

int MainFontSize() {
    const TFormMain* f = Window();
    const int size = f ? f->font().pointSize() : QApplication::font().pointSize();
    return size > 0 ? size : 8;
}

void RegisterDisplayMemory(CommonSettings& c) {
    DisplayMemoryTable& table = mainWindow().DisplayMemory;
    for (int type = 0; type < kDisplayMemoryTypes; ++type)
        for (int t = 1; t <= display::kTraceCount; ++t) {
            TDisplayMem& d = table[static_cast<size_t>(t)][static_cast<size_t>(type)];
            const std::string index = std::to_string(t) + "_" + std::to_string(type) + "=";
            c.Bind("DMem.YpDiv" + index, RealSetting(d.YpDiv));
            c.Bind("DMem.Ymult" + index, IntSetting(d.Ymult, InRange(-8, 8)));
            c.Bind("DMem.YrefLevel" + index, RealSetting(d.YrefLevel));
            c.Bind("DMem.YRefPos" + index, RealSetting(d.YRefPos));
            c.Bind("DMem.valid" + index, FlagSetting(d.valid));
        }
}

} // namespace

void ScreensaverMenuHandler(int mode) {
    if (TFormMain* f = Window()) {
        const char* items[3] = {"scrs_on", "scrs_off", "scrs_auto"};
        for (int k = 0; k < 3; ++k)
            SetChecked(Named<QAction>(*f, items[k]), k == mode);
    }
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->SetScreenSaver(mode != 1);
}

void RegisterMainWindowSettings(CommonSettings& c) {
    MainWindowState& m = mainWindow();

    c.Bind("Screensaver=", IntSetting(engine::sweepGrid().Screensaver, InRange(0, 2), [] {
               ScreensaverMenuHandler(engine::sweepGrid().Screensaver);
           }));
    for (int n = 1; n <= 6; ++n) {
        const size_t k = static_cast<size_t>(n - 1);
        c.Bind(SettingKey("ParserExpr", n), TextSetting(m.CustomExpr[k]));
        c.Bind(SettingKey("ParserSubExpr", n), TextSetting(m.SubExpr[k]));
    }
    for (int n = 1; n <= kParserAliasCount; ++n)
        c.Bind(SettingKey("ParserAlias", n),
               TextSetting(m.ParserAlias[static_cast<size_t>(n - 1)]));

    // Every shown trace keeps its check box, also when its trace was switched on by a key read
    // after this one: the written value holds the boxes of the shown traces.
    SettingBinding checkBoxes = IntSetting(m.CheckBoxes, {}, [&m] {
        m.CheckBoxes |= display::TraceBits(display::traces().TraceEnabled);
    });
    checkBoxes.write = [&m]() -> SettingValue {
        return static_cast<long long>(m.CheckBoxes |
                                      display::TraceBits(display::traces().TraceEnabled));
    };
    c.Bind("CheckBoxes=", std::move(checkBoxes));
    c.Bind("ZoomMode=", IntSetting(display::zoom().ZoomMode, InRange(0, 2),
                                   [] { ZoomModeMenuHandler(display::zoom().ZoomMode); }));
    c.Bind("GridColor=", ColorSetting(m.GridColor));
    c.Bind("SmithGridColor=", ColorSetting(m.SmithGridColor));
    c.Bind("TransScr=", FlagSetting(m.TransScr));
    c.Bind("BackColor=", ColorSetting(m.BackColor));
    c.AddGroupHook("BackColor=", [](bool) { ApplyBackground(); });
    c.Bind("ExtendBackColor=", FlagSetting(m.ExtendBackColor, [] {
               if (TFormMain* f = Window()) f->ApplyWindowColor();
           }));
    c.Bind("RefLineThere=", FlagSetting(m.RefLineThere));
    c.Bind("YRefLine=", RealSetting(m.YRefLine));
    c.Bind("YRefLine_=", RealSetting(m.YRefLine_));
    c.Bind("DisplaySettings=", DisplaySettingsSetting());

    c.Bind("MemAuto=", {[&m](const std::string& text) {
                            int n = 0;
                            ParseKeyInteger(text, n);
                            m.MemAuto = (n & 1) != 0;
                            m.MemAutoRetrieve = (n & 2) != 0;
                        },
                        [&m]() -> SettingValue {
                            return static_cast<long long>(m.MemAuto) + 2LL * m.MemAutoRetrieve;
                        }});
    RegisterDisplayMemory(c);

    c.Bind("PostProcessing=", IntSetting(m.PostProcessing));
    c.Bind("PostDLL=", TextSetting(m.PostDLL));
    c.Bind("OverlayUnzoomed=", FlagSetting(display::zoom().OverlayUnzoomed, [] {
               if (TFormMain* f = Window())
                   SetChecked(OverlayItem(*f), display::zoom().OverlayUnzoomed);
           }));

    c.BindList("NumReSmithLines=", SmithLinesSetting(m.ReSmithLines, m.ReSmithLineLabels));
    c.BindList("NumImSmithLines=", SmithLinesSetting(m.ImSmithLines, m.ImSmithLineLabels));
    c.AddGroupHook("NumImSmithLines=", [&m](bool) {
        display::gridSettings().SmithLabels = BuildSmithGridLabels(m.ReSmithLines, m.ImSmithLines);
    });
    c.Bind("CurTextBig=", MenuTickSetting(BigItem, [] {
               // pending: the cursor readout LCursor takes the big or normal font (cursor).
           }));
    c.AddGroupHook("CursorOn=", [](bool) {
        // pending: SetCursorTrace of the cursor puts the cursor on the trace read ("CursorOn="
        // 1 or more) and switches it off otherwise; until it exists the value is only kept.
    });
    c.Bind("MarTextBig=", MenuTickSetting(MBigItem));
    c.Bind("svg_autoload=", FlagSetting(m.svg_autoload));
    c.Bind("svg_filename=", TextSetting(m.svg_filename));
    c.Bind("svg_dllname=", TextSetting(m.svg_dllname));
    c.Bind("svg_pos=", IntSetting(m.svg_pos));
    c.Bind("FMeterPos=", IntSetting(m.FMeterPos, {}, [&m] {
               if (TFormMain* f = Window())
                   f->TickCornerItems(TFormMain::kFMeterPosItems, m.FMeterPos);
           }));
    c.Bind("SigGenPos=", IntSetting(m.SigGenPos, {}, [&m] {
               if (TFormMain* f = Window())
                   f->TickCornerItems(TFormMain::kSigGenPosItems, m.SigGenPos);
           }));
    engine::SignalGeneratorState& g = engine::signalGenerator();
    for (int n = 1; n <= 9; ++n)
        c.Bind(SettingKey("SigGenF", n), RealSetting(g.SavedFreqs[static_cast<size_t>(n)]));
    c.AddGroupHook(SettingKey("SigGenF", 9), [](bool) {
        if (TFormMain* f = Window()) f->UpdateSavedFreqCaptions();
    });
    c.Bind("MarCapLeft=", IntSetting(m.MarCapLeft));
    c.Bind("MarCapTop=", IntSetting(m.MarCapTop));
    c.Bind("MarCapTransparent=", MenuTickSetting([](TFormMain& f) { return f.transparent; }));
    c.Bind("LPar.Top=", LabelPositionSetting(&TFormMain::LParser, true));
    c.Bind("LPar.Left=", LabelPositionSetting(&TFormMain::LParser, false));
    c.Bind("LPar.Size=", IntSetting(m.LParserTextSize));

    // A file of another program version offers the new multiplier tables once, at start.
    auto markRead = std::make_shared<std::string>();
    c.Bind("MulVersionString=", {[markRead](const std::string& text) { *markRead = text; },
                                 []() -> SettingValue { return std::string(kMulVersionString); }});
    c.AddGroupHook("MulVersionString=", [&m, markRead](bool present) {
        if ((!present || *markRead != kMulVersionString) && m.FirstFormCreate)
            files::multiplierTables().MulTableUpdateMask = 4;
    });

    c.Bind("AutoCheckSoft=", FlagSetting(coreSettings().AutoCheckSoft, [] {
               if (TFormMain* f = Window()) SetChecked(f->AutoSoft, coreSettings().AutoCheckSoft);
           }));
    PrintSettings& p = printSettings();
    c.Bind("PMSize=", {[&p](const std::string& text) { ParseKeyInteger(text, p.PMSize); },
                       [&p]() -> SettingValue {
                           return static_cast<long long>(p.PMSize > 0 ? p.PMSize : MainFontSize());
                       }});
    c.AddGroupHook("PMSize=", [&p](bool present) {
        if (!present) p.PMSize = MainFontSize();
    });
    c.Bind("EnfSweep=", IntSetting(m.EnfSweep, InRange(0, 15)));
    c.Bind("StorageScreen=", FlagSetting(m.StorageScreen));
}

void RegisterCommonSettings() {
    CommonSettings& c = commonSettings();
    // The main window's keys are bound last: with them bound, every module's are.
    if (c.IsBound("StorageScreen=")) return;
    RegisterCoreCommonSettings(c);
    display::RegisterTraceSettings(c);
    display::RegisterGridSettings(c);
    display::RegisterRectDiagramSettings(c);
    display::RegisterFrequencyAxisSettings(c);
    display::RegisterMarkerSettings(c);
    engine::RegisterSweepGridSettings(c);
    engine::RegisterSweepControlSettings(c);
    engine::RegisterSweepOutputSettings(c);
    calibration::RegisterKitSettings(c);
    calibration::RegisterPortExtensionSettings(c);
    calibration::RegisterKitSimulationSettings(c);
    calibration::RegisterCalFileSettings(c);
    calibration::RegisterCalBrowserSettings(c);
    files::RegisterTouchstoneExportSettings(c);
    files::RegisterFrequencyListSettings(c);
    setup::RegisterSweepSettingsSettings(c);
    RegisterMainWindowSettings(c);
}

void UpdateStorageScreenVisibility(TFormMain& form) {
    MainWindowState& m = mainWindow();
    const bool on = m.StorageScreen;
    StorageScreenMenu(form)->menuAction()->setVisible(on);
    SetChecked(SSactiveItem(form), on);
    SetVisibleByName(form, "Store", on);
    SetVisibleByName(form, "SStore", on);
    if (on) return;
    // Switched off: the flag cleared, both pictures hidden, the stored pictures deleted.
    // pending: ClearStorageClick of the storage screen clears both pictures to white here.
    m.StorageScreen = false;
    SetVisibleByName(form, "ClearStorage", false);
    const std::string folder = platform::ProgramFolder();
    for (const char* name : {"s.bmp", "ss.bmp"})
        std::remove((folder + name).c_str());
}

} // namespace core
