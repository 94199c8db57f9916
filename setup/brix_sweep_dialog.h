#pragma once
// The sweep settings window of the Brix hardware "BRIX Sweep Settings" (TFBXSweep): points,
// settling time of the device under test, converter rate, readings averaged, the phase pattern
// ("FFT order"), the harmonic to detect and the progress display. What they make of a sweep is
// engine/brix_sweep_mode.h.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QCloseEvent;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStatusBar;

namespace setup {

inline constexpr const char* kBrixSweepCaption = "BRIX Sweep Settings";

class TFBXSweep : public QDialog {
    Q_OBJECT
public:
    explicit TFBXSweep(QWidget* parent = nullptr);

    void FormCreate();
    void FormActivate();
    void FormClose();
    // The close query: False after a rejected entry, which keeps the window open.
    bool CanClose() const { return valid_; }

    // Derives the sweep mode, the phase bytes and the time per point from the Brix settings and
    // shows the timing (also after other windows change the settings).
    void ShowSweepMode();

    void EditNPtsChange();
    void EditSettlingChange();
    void EditAverageChange();
    void ComboRateChange();
    void ComboFFTChange();
    void ComboHarmonicChange();
    void ShapeCMouseDown();

    // The program's setter: the points edit gets n, whose handler applies it.
    void SetPointsText(int n);

    std::string StatusText() const;

    // The colour dialog of the swatch; True with a colour chosen ($00BBGGRR). Tests replace it.
    std::function<bool(uint32_t& color)> ChooseColor;

    QGroupBox* GroupBox1 = nullptr; // "Sweep Control"
    QLineEdit* EditNPts = nullptr;
    QLineEdit* EditSettling = nullptr;
    QComboBox* ComboRate = nullptr;
    QLineEdit* EditAverage = nullptr;
    QComboBox* ComboFFT = nullptr;
    QComboBox* ComboHarmonic = nullptr;
    QLabel* LabelSweep = nullptr;
    QGroupBox* GroupBox2 = nullptr; // "Sweep Progress Display"
    QCheckBox* CheckPBar = nullptr;
    QCheckBox* CheckPText = nullptr;
    QFrame* ShapeC = nullptr;
    QStatusBar* StatusBar1 = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void ShowStatus(const std::string& text);
    void Refuse(QLineEdit* edit, const std::string& text);
    // A whole number from an edit of settling or averaging; False (refused) when empty.
    bool ReadSetting(QLineEdit* edit, long long& n);

    bool filling_ = false;
    bool valid_ = true;
};

TFBXSweep* FBXSweep();
void CreateFBXSweep();
void DestroyFBXSweep();

} // namespace setup
