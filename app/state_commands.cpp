// File > Save and File > Retrieve (the items are made with the menus): the memory spaces, display
// and instrument states, and the main window's part of storing and restoring a state.

#include "app/form_main.h"
#include "app/main_close.h"
#include "core/debug_log.h"
#include "core/main_window_state.h"
#include "core/window_positions.h"
#include "files/instrument_states.h"
#include "files/memory_spaces.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace core {

namespace {

void LogPending(const char* step) {
    if (debugLog().DebugLevel >= 5) DebugLog(std::string("State restore step left out: ") + step);
}

// The main window's steps of a store and a restore.
class MainStateWindow : public QObject, public files::StateWindow {
public:
    explicit MainStateWindow(TFormMain& form) : QObject(&form), form_(form) {
        files::SetStateWindow(this);
    }
    ~MainStateWindow() override {
        // Only the window that is installed uninstalls itself.
        if (files::InstalledStateWindow() == static_cast<files::StateWindow*>(this))
            files::SetStateWindow(nullptr);
    }
    void SaveInstrumentState(bool withMemorySpaces) override {
        core::SaveInstrumentState(form_, withMemorySpaces);
    }
    void ResetWindowForRestore() override {
        form_.showNormal();
        windowPositions().WasMaximized = 0;
        // pending: Unzoom1Click of the diagrams' zoom leaves zoom with the stored scales.
        LogPending("Unzoom1Click");
        // pending: BDefaultClick of the grid window resets the text size.
        LogPending("BDefaultClick");
    }
    void MaximizeIfWasMaximized() override {
        if (windowPositions().WasMaximized == 1) form_.showMaximized();
    }
    void RunFormCreate() override { form_.FormCreate(); }
    void RefreshLegendAndColors() override {
        // pending: UpdateLegend of the diagrams' legend, then ApplyTraceColors of the trace
        // display settings.
        LogPending("UpdateLegend, ApplyTraceColors");
    }
    void GridFormCreate() override {
        // pending: TFGrid.FormCreate of the grid window re-reads its settings.
        LogPending("TFGrid.FormCreate");
    }
    void MeasFormShow() override {
        // pending: TFormMeas.FormShow of the measurement window.
        LogPending("TFormMeas.FormShow");
    }
    void FaderChange() override {
        // pending: FaderChange of the grid window re-applies the background-picture opacity.
        LogPending("TFGrid.FaderChange");
    }
    void SetupFormCreate() override {
        // pending: TFormSetUp.FormCreate of the set-up dialog rebuilds it from the settings.
        LogPending("TFormSetUp.FormCreate");
    }
    bool StorageScreenOn() const override { return mainWindow().StorageScreen; }
    void SaveStorageScreen() override {
        // pending: SS_SaveClick of the storage screen saves "s.bmp" and "ss.bmp".
        LogPending("SS_SaveClick");
    }
    void ReloadStorageScreen() override {
        // pending: SS_LoadClick of the storage screen reloads "s.bmp" and "ss.bmp".
        LogPending("SS_LoadClick");
    }
    void ShowStatus(const std::string& text) override { form_.ShowStatus(text); }

private:
    TFormMain& form_;
};

} // namespace

void TFormMain::BuildSaveRetrieveMenus() {
    const std::pair<QAction*, const char*> keys[] = {
        {DisplayState1, "Alt+D"},
        {InstrumentState1, "Shift+Ctrl+I"},
        {AutosaveMemorySpaces1, "Alt+A"},
        {DisplayState2, "Ctrl+Alt+D"},
        {wohardwaresettings1, "Ctrl+I"},
        {InstrumentState2, "Ctrl+J"},
        {AutoretrieveMemorySpaces1, "Ctrl+Alt+A"},
    };
    for (const auto& [action, key] : keys)
        action->setShortcut(QKeySequence(QString::fromLatin1(key)));
    MemorySpaces1->setVisible(false);
    MemorySpaces2->setVisible(false);

    connect(DisplayState1, &QAction::triggered, this, [] { files::DisplayState1Click(); });
    connect(InstrumentState1, &QAction::triggered, this, [] { files::InstrumentState1Click(); });
    connect(AutosaveMemorySpaces1, &QAction::triggered, this,
            [this] { AutosaveMemorySpaces1Click(); });
    connect(MemorySpaces1, &QAction::triggered, this, [this] { MemorySpaces1Click(); });
    connect(DisplayState2, &QAction::triggered, this, [] { files::DisplayState2Click(); });
    connect(wohardwaresettings1, &QAction::triggered, this,
            [] { files::wohardwaresettings1Click(); });
    connect(InstrumentState2, &QAction::triggered, this, [] { files::InstrumentState2Click(); });
    connect(AutoretrieveMemorySpaces1, &QAction::triggered, this,
            [this] { AutoretrieveMemorySpaces1Click(); });
    connect(MemorySpaces2, &QAction::triggered, this, [this] { MemorySpaces2Click(); });

    new MainStateWindow(*this);
}

void TFormMain::AutosaveMemorySpaces1Click() {
    MainWindowState& m = mainWindow();
    m.MemAuto = AutosaveMemorySpaces1->isChecked();
    ShowStatus(m.MemAuto ? "Auto-save memory spaces activated."
                         : "Auto-save memory spaces DEactivated.");
}

void TFormMain::AutoretrieveMemorySpaces1Click() {
    MainWindowState& m = mainWindow();
    m.MemAutoRetrieve = AutoretrieveMemorySpaces1->isChecked();
    ShowStatus(m.MemAutoRetrieve ? "Auto-retrieve memory spaces activated."
                                 : "Auto-retrieve memory spaces DEactivated.");
}

void TFormMain::MemorySpaces1Click() {
    files::SaveMemorySpaces();
}

void TFormMain::MemorySpaces2Click() {
    files::RetrieveMemorySpaces();
}

} // namespace core
