#pragma once
// The sweep settings window "ZELK Sweep Settings" (TFormSettings): the point count and the
// time per point of the own instrument's network-analyser sweeps, with numeric entry, two
// presets, and the sweep progress display.
//
// The timing it sets lives with the sweep: the USB timing code, multiplier and segment gap in
// engine::sweepUpload(), the ms per point (MsPerPoint, TimerPeriodMs) in engine::measurement(),
// the progress options in engine::sweepGrid(); sweepSettings() holds the dialog's own values.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QStatusBar;

namespace core {
class CommonSettings;
} // namespace core

namespace setup {

struct SweepSettingsState {
    int VNATrackPos = 1;       // the network-analyser time position, kept for mode switches
    double CurrentPointMs = 0; // the time per point last set, ms
    uint32_t ProgressBarColor = 0x00FF00; // $00BBGGRR of the main window's progress bar
};

SweepSettingsState& sweepSettings();

// Binds "ProgressBarColor=" of the common settings file; the reader paints the main window's
// progress bar with it.
void RegisterSweepSettingsSettings(core::CommonSettings& c);

inline constexpr const char* kSweepSettingsCaption = "ZELK Sweep Settings";

class TFormSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFormSettings(QWidget* parent = nullptr);

    // Window events.
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();

    void EditNPtsChange();
    void TrackTimeChange();
    // Puts the timing of a position in effect: 0 fine, -1 less than one IF period, -2 no
    // samples.
    int CheckTrackTiming(int position);
    // The first position whose timing is fine (401 when none); its timing stays in effect.
    int FirstGoodTrackPos();
    void EWantedKeyPress(); // Enter in EWanted
    void NIONClick();
    void SetFastClick();
    void SetSlowClick();
    void FastClick();
    void SlowClick();
    void ShapeCMouseDown();

    // Writes n into EditNPts, whose change handler applies it (the program's point-count
    // setter; nothing happens when the edit already holds that text).
    void SetPointsText(int n);
    // Sets the time bar and runs its handler even when the position did not change.
    void SetTrackPosition(int position);

    // The colour dialog of the swatch; True with a colour chosen ($00BBGGRR). Tests replace it.
    std::function<bool(uint32_t& color)> ChooseColor;

    QGroupBox* GroupBox1 = nullptr; // "Sweep Control"
    QLineEdit* EditNPts = nullptr;
    QSlider* TrackTime = nullptr;
    QLabel* LTperSweep = nullptr;
    QLabel* LTperPoint = nullptr;
    QLabel* LWanted = nullptr;
    QLineEdit* EWanted = nullptr;
    QGroupBox* GroupBox2 = nullptr; // "Sweep Progress Display"
    QCheckBox* CheckPBar = nullptr;
    QCheckBox* CheckPText = nullptr;
    QFrame* ShapeC = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* NION = nullptr;    // "Numeric input ON"
    QAction* SetFast = nullptr; // "Time per Point to" > "Fast"
    QAction* SetSlow = nullptr; // "Time per Point to" > "Slow"
    QAction* Fast1 = nullptr;   // "Fast", key F
    QAction* Slow1 = nullptr;   // "Slow", key S

    std::string StatusText() const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void SetUp();
    void ShowStatus(const std::string& text);
    void NumericEntry(double wanted);

    bool updating_ = false;
};

TFormSettings* FormSettings();
void CreateFormSettings();
void DestroyFormSettings();

} // namespace setup
