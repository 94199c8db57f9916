#include "core/input_dialog.h"

#include "core/dialogs.h"
#include "core/form_controls.h"
#include "core/number_format.h"
#include "core/numeric_key_filter.h"
#include "core/prompt.h"
#include "core/readout_texts.h"
#include "core/rounding.h"
#include "core/screen_utils.h"
#include "core/trace_basics.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace core {

namespace {

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

} // namespace

int InputKeyKind(const std::string& caption) {
    return caption == "Absolute Level" ? kKeysSignedReal : kKeysReal;
}

TFInput* FInput() {
    return dialogs().FInput;
}

void CreateFInput() {
    if (!dialogs().FInput) dialogs().FInput = new TFInput();
}

void DestroyFInput() {
    delete dialogs().FInput;
    dialogs().FInput = nullptr;
}

TFInput::TFInput(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FInput"));
    // No minimize and maximize boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(248, 96);

    LBT = MakeLabel(this, "LBT", "", 8, 4, 232);
    LBT->hide();
    EVal = Make<QLineEdit>(this, "EVal", 8, 24, 112, 24);
    CUnit = Make<QComboBox>(this, "CUnit", 124, 24, 64, 24);
    CTrace = Make<QComboBox>(this, "CTrace", 192, 24, 48, 24);
    for (int t = 1; t <= kTraceCount; ++t)
        CTrace->addItem(QString::number(t));
    CTrace->hide();
    BOK = Make<QPushButton>(this, "BOK", 8, 60, 112, 28);
    BOK->setText(QStringLiteral("Ok"));
    BAbort = Make<QPushButton>(this, "BAbort", 128, 60, 112, 28);
    BAbort->setText(QStringLiteral("Abort"));
    // Enter and Escape are the dialog's own keys, wherever the focus is.
    for (QPushButton* b : {BOK, BAbort})
        b->setAutoDefault(false);

    FilterNumericKeys(EVal, [this] { return InputKeyKind(CaptionText); });
    // The edit acts on every change of its text (also one written by the program) and when it
    // is left; the lists act only on the user's choice.
    connect(EVal, &QLineEdit::textChanged, this, [this] { EValChange(); });
    connect(EVal, &QLineEdit::editingFinished, this, [this] { EValChange(); });
    connect(CUnit, &QComboBox::activated, this, [this] { CUnitChange(); });
    connect(CTrace, &QComboBox::activated, this, [this] { CTraceChange(); });
    connect(BOK, &QPushButton::clicked, this, [this] { BOKClick(); });
    connect(BAbort, &QPushButton::clicked, this, [this] { BAbortClick(); });
}

int TFInput::ShowModal() {
    return ShowModalForm(*this);
}

void TFInput::FormActivate() {
    std::optional<TraceScale> scale;
    if (Trace >= 1 && Trace <= kTraceCount && TraceScaleOf) scale = TraceScaleOf(Trace);
    const size_t type = scale ? static_cast<size_t>(scale->DisplayType) : BasePrefix.size();
    if (scale && type < BasePrefix.size()) {
        const int lowest = BasePrefix[type];
        const int highest = DisplayTypeExponentMax[type];
        lowestExponent_ = lowest;
        CUnit->clear();
        for (int k = lowest; k <= highest; ++k)
            CUnit->addItem(Q(SIPrefix(k)) + Q(scale->Unit));
        // A YMult that its display type's list does not hold shows the nearest item, so that
        // the number shown and the unit chosen always agree.
        const int item = std::clamp(scale->YMult, 0, highest - lowest);
        CUnit->setCurrentIndex(item);
        Factor = Pow10(3 * (lowest + item));
        // Writing the edit runs its change handler: Value then holds the digits shown.
        EVal->setText(Q(FloatToStr(TruncToDigits(10, Value / Factor))));
    }
    setWindowTitle(Q(CaptionText));
    CTrace->setCurrentIndex(SelectedTrace >= 1 && SelectedTrace <= kTraceCount ? SelectedTrace - 1
                                                                               : -1);
    LBT->setText(Q(LabelText));
    Invalid = false;
}

void TFInput::EValChange() {
    Invalid = true;
    const std::string text = EVal->text().toStdString();
    double number = 0;
    if (text.empty() || !TryStrToFloat(text, number)) return;
    const double value = number * Factor;
    // Infinity and not-a-number are no level either ("INF" pasted, "1e999").
    if (!std::isfinite(value)) return;
    Value = value;
    Invalid = false;
}

void TFInput::CUnitChange() {
    const int item = CUnit->currentIndex();
    if (item < 0) return;
    Factor = Pow10(3 * (lowestExponent_ + item));
    EValChange();
}

void TFInput::CTraceChange() {
    if (CTrace->currentIndex() >= 0) SelectedTrace = CTrace->currentIndex() + 1;
}

void TFInput::BOKClick() {
    if (!Invalid) done(mrOk);
}

void TFInput::BAbortClick() {
    done(mrAbort);
}

void TFInput::reject() {
    done(mrCancel);
}

void TFInput::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (e->spontaneous()) return;
    EnsureFormOnScreen(this);
    FormActivate();
    EVal->setFocus();
    EVal->selectAll();
}

void TFInput::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape:
        BAbortClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        BOKClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

} // namespace core
