/*
 * Shows calibration files as a table, one row per file, built from the file's header alone. The
 * shared TFileBrowser base supplies the list; this form adds the row texts, a menu of file masks
 * and a filter on the running instrument. The folder lives in calFileState(): it is taken over
 * when the form is activated and written back when it closes. Column widths sit in static
 * settings, so they exist before the form is created and after it is destroyed.
 */
#include "calibration/cal_file_browser.h"

#include "calibration/cal_file_commands.h"
#include "calibration/kit_file_browser.h"
#include "core/common_settings.h"
#include "core/instrument_settings.h"
#include "core/number_format.h"
#include "core/prompt.h"
#include "core/readout_texts.h"
#include "core/text_utils.h"
#include "engine/sweep_grid.h"
#include "platform/program_folder.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace calibration {

namespace {

// The position ties each mask to its menu item and to the index passed to ExtensionClick. Entries
// must be lower case, because MaskTyped compares them with lower-cased text.
constexpr std::array<const char*, 3> kMasks = {"*.cal", "*.bak", "*.*"};

TF_OpenCal* g_form = nullptr;

// Start or stop in the readout unit: "%8.3f" and the unit's name.
std::string RangeText(double hz, int cUnit) {
    const auto u = static_cast<size_t>(std::clamp(cUnit, 0, 3));
    return core::FormatFixedWidth(hz / core::UnitFactor[u], 8, 3) + " " +
           std::string(core::FreqUnitNames[u]);
}

// Binds one setting per column, limited to 0 to 32767. The callback keeps a reference to the
// width, so the storage behind the span must outlive the settings. The form is looked up when the
// callback runs, which lets binding happen before any form exists.
void BindWidths(core::CommonSettings& c, const char* base, std::span<int> widths,
                TFileBrowser* (*form)()) {
    for (size_t n = 0; n < widths.size(); ++n) {
        int& w = widths[n];
        const int column = static_cast<int>(n);
        c.Bind(core::SettingKey(base, column),
               core::IntSetting(w, core::InRange(0, 32767), [form, column, &w] {
                   if (TFileBrowser* f = form()) f->ListView1->setColumnWidth(column, w);
               }));
    }
}

} // namespace

// Kind 2 with mode 1 gives "ext. bridge (ZELK 2)". A kind outside the known ranges gives an empty
// text, while an unknown mode still shows the kind in brackets.
std::string CalInfoModeText(const TCalInfo& info) {
    static constexpr std::array<const char*, 4> kKinds = {"ZELK 1", "ZELK 2.0", "ZELK 2", "ZELK 3"};
    static constexpr std::array<const char*, 5> kModes = {"ZELK", "ext. bridge", "RF-IV", "SA",
                                                          "int. + ext. bridge"};
    if (info.Kind >= -999 && info.Kind <= -2) return info.PlugInName + ".dll";
    if (info.Kind == -1) return "BRIX-VNA";
    if (info.Kind < 0 || info.Kind > 3) return "";
    const std::string kind = kKinds[static_cast<size_t>(info.Kind)];
    const std::string mode =
        info.Mode >= 0 && info.Mode <= 4 ? kModes[static_cast<size_t>(info.Mode)] : "";
    return mode + " (" + kind + ")";
}

// Each letter has a fixed place and blanks fill the gaps, so rows line up: 23 (1 + 2 + 4 + 16)
// gives "SOL T" and two blanks. Any bit above the low 16 puts C in the fourth place.
std::string CalStandardsText(int measured) {
    std::string s(7, ' ');
    if (measured & 1) s[0] = 'S';
    if (measured & 2) s[1] = 'O';
    if (measured & 4) s[2] = 'L';
    if (measured & ~0xFFFF) s[3] = 'C';
    if (measured & (8 | 16)) s[4] = 'T';
    if (measured & 32) s[5] = 'M';
    if (measured & 8) s[6] = 'I';
    return s;
}

// The order must match the column titles given in the TF_OpenCal constructor.
std::vector<std::string> CalInfoRow(const std::string& path, const TCalInfo& info, int cUnit) {
    return {BrowserCaption(path),         BrowserExtension(path),
            BrowserDateText(path),        CalInfoModeText(info),
            RangeText(info.Start, cUnit), RangeText(info.Stop, cUnit),
            std::to_string(info.NPoints), CalStandardsText(info.Measured),
            std::to_string(info.Version), info.Comment};
}

CalBrowserSettings& calBrowserSettings() {
    static CalBrowserSettings s;
    return s;
}

TF_OpenCal* F_OpenCal() {
    return g_form;
}

// The pointer is set before FormCreate runs, so the form can already be found through F_OpenCal. A
// second call does nothing.
void CreateF_OpenCal() {
    if (g_form) return;
    g_form = new TF_OpenCal();
    g_form->FormCreate();
}

void DestroyF_OpenCal() {
    delete g_form;
    g_form = nullptr;
}

TF_OpenCal::TF_OpenCal(QWidget* parent)
    : TFileBrowser("F_OpenCal", "Open Calibration File", "FOC",
                   {"Name", "Extension", "Date", "Mode", "Start", "Stop", "# Points", "Cal",
                    "Version", "Comment"},
                   "go to ZELK installation folder", kMasks[0], TypedNameRules{"", 8}, parent) {
    Extension1 = new QMenu(QStringLiteral("&Extension"), this);
    Extension1->setObjectName(QStringLiteral("Extension1"));
    const char* names[] = {"Cal1", "Bak1", "All1"};
    for (size_t i = 0; i < kMasks.size(); ++i) {
        QAction* a = Extension1->addAction(QString::fromLatin1(kMasks[i]));
        a->setObjectName(QString::fromLatin1(names[i]));
        a->setCheckable(true);
        const int index = static_cast<int>(i);
        // The triggered signal does not fire on setChecked, so updating the check marks from code
        // cannot call back into ExtensionClick.
        connect(a, &QAction::triggered, this, [this, index] { ExtensionClick(index); });
        ExtensionItems[i] = a;
    }
    ExtensionItems[0]->setChecked(true);
    MainMenu1->insertMenu(View1->menuAction(), Extension1);
    View1->addSeparator();
    Filter1 = View1->addAction(QStringLiteral("&Filter = current instrument mode"));
    Filter1->setObjectName(QStringLiteral("Filter1"));
    Filter1->setCheckable(true);
    connect(Filter1, &QAction::triggered, this, [this] { FilterClick(); });

    LabelLast = new QLabel(this);
    LabelLast->setObjectName(QStringLiteral("LabelLast"));
    Layout()->insertWidget(1, LabelLast);
}

void TF_OpenCal::FormCreate() {
    RestorePosition();
    const std::string& dir = calFileState().CalDir;
    // Folder and mask are settled before FillList reads the files; without a stored folder the
    // program's own is used.
    SetFolderQuietly(dir.empty() ? platform::ProgramFolder() : dir);
    EName->setText(QString::fromStdString(Mask()));
    DetailsClick();
    FillList();
    RestoreColumnWidths();
}

int TF_OpenCal::ShowModal() {
    return core::ShowModalForm(*this);
}

void TF_OpenCal::Activated() {
    const CalFileState& s = calFileState();
    if (!s.CalDir.empty()) SetFolderQuietly(s.CalDir);
    LabelLast->setText(s.LastCalName.empty()
                           ? QString()
                           : QString::fromStdString("Last loaded:  " + s.LastCalName +
                                                    "    Comment:  " + s.LastCalComment));
}

void TF_OpenCal::Closing() {
    calFileState().CalDir = Folder();
}

std::span<int> TF_OpenCal::ColumnWidths() {
    return calBrowserSettings().CalColWidth;
}

// False means the file gives no row: its header could not be read to the end, or the filter is on
// and its kind or mode differs from the running instrument. Frequencies use the readout unit
// current at the time of the call.
bool TF_OpenCal::RowTexts(const std::string& path, std::vector<std::string>& cells) {
    TCalInfo info;
    ReadCalFileHeader(path, info);
    if (!info.Valid) return false;
    if (filter_) {
        const core::InstrumentSettings& is = core::instrumentSettings();
        if (info.Kind != is.InstrumentKind || info.Mode != is.ZELK_Mode) return false;
    }
    cells = CalInfoRow(path, info, engine::sweepGrid().cUnit);
    return true;
}

void TF_OpenCal::ExtensionClick(int index) {
    if (index < 0 || index >= static_cast<int>(kMasks.size())) return;
    // Qt toggles a checkable item when it is clicked, so clicking the active mask would clear its
    // mark. Setting all marks again keeps exactly one checked.
    for (size_t i = 0; i < ExtensionItems.size(); ++i)
        ExtensionItems[i]->setChecked(static_cast<int>(i) == index);
    SetMask(kMasks[static_cast<size_t>(index)]);
}

void TF_OpenCal::MaskTyped() {
    // Typing "*.CAL" checks the first item; a mask outside the list, such as "a*.cal", leaves all
    // items unchecked.
    const std::string typed = core::LowerCase(Mask());
    for (size_t i = 0; i < kMasks.size(); ++i)
        ExtensionItems[i]->setChecked(typed == kMasks[i]);
}

void TF_OpenCal::FilterClick() {
    filter_ = !filter_;
    // The menu mark follows filter_, which is what RowTexts tests, and the list is then filled
    // again under the new state.
    Filter1->setChecked(filter_);
    FillList();
}

void RegisterCalBrowserSettings(core::CommonSettings& c) {
    CalBrowserSettings& s = calBrowserSettings();
    BindWidths(c, "CalColWidth", s.CalColWidth, [] { return static_cast<TFileBrowser*>(g_form); });
    BindWidths(c, "CalStdColWidth", s.CalStdColWidth,
               [] { return static_cast<TFileBrowser*>(F_OpenCalStd()); });
    c.Bind("CalStdDir=", core::TextSetting(s.CalStdDir));
}

} // namespace calibration
