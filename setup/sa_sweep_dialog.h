#pragma once
// The spectrum-analyser sweep settings window "Spectrum Analyzer Sweep Settings" (TFormSA):
// points, time per point, resolution bandwidth, frequency scheme, transmitter-to-receiver
// offset and level offset of the own instrument's spectrum-analyser mode. The timing rules are
// engine/sa_sweep_timing.h; this window applies them.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class QStatusBar;

namespace setup {

inline constexpr const char* kSASweepCaption = "Spectrum Analyzer Sweep Settings";

class TFormSA : public QDialog {
    Q_OBJECT
public:
    explicit TFormSA(QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void FormClose();

    void EditNPtsChange();
    void TrackTimeChange();
    void ComboResChange();
    void ComboSAChange();
    void Edit1Change();
    void Edit2Change();
    void ShapeCMouseDown();

    // The program's setters: the points edit gets n (its handler applies it), the time bar
    // a position (its handler runs even when the position is unchanged), the bandwidth list
    // an index (its handler runs).
    void SetPointsText(int n);
    void SetTrackPosition(int position);
    void SetResolutionIndex(int index);

    std::string StatusText() const;

    // The colour dialog of the swatch; True with a colour chosen ($00BBGGRR). Tests replace it.
    std::function<bool(uint32_t& color)> ChooseColor;

    QGroupBox* GroupBox1 = nullptr; // "Sweep Control"
    QLineEdit* EditNPts = nullptr;
    QSlider* TrackTime = nullptr;
    QLabel* LTperPoint = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboRes = nullptr;
    QLabel* LResError = nullptr;
    QGroupBox* GroupBox2 = nullptr; // "Sweep Progress Display"
    QCheckBox* CheckPBar = nullptr;
    QCheckBox* CheckPText = nullptr;
    QFrame* ShapeC = nullptr;
    QGroupBox* GroupBox3 = nullptr; // "General"
    QLineEdit* Edit1 = nullptr;     // MHz
    QLineEdit* Edit2 = nullptr;     // dB
    QComboBox* ComboSA = nullptr;
    QStatusBar* StatusBar1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void ShowStatus(const std::string& text);
    bool filling_ = false;
};

TFormSA* FormSA();
void CreateFormSA();
void DestroyFormSA();

} // namespace setup
