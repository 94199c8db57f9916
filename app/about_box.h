#pragma once
// The About box (TFormAbout): the program's title, version and build, the system it runs on,
// the libraries it uses, and "Report Software Problem", which mails the debug report.

#include <QDialog>

#include <string>

class QGroupBox;
class QHideEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QTabWidget;

namespace core {

// " /  64 bit " or " /  32 bit ": the word size of this process.
std::string BitnessText();
// The system text: the system's name + bitness + "detected." ("unknown OS detected." without
// a name).
std::string SystemText(const std::string& prettyName, const std::string& bitness);
// The text of the "System Info" page for a system text.
std::string SystemInfoText(const std::string& systemText);
// The text of the "Third Party" page.
std::string ThirdPartyText();

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void FormClose();
    void BEmailClick();

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabGeneral = nullptr;
    QWidget* TabSystem = nullptr;
    QWidget* TabThirdParty = nullptr;
    QLabel* ProductName = nullptr; // "Talvor Vector Network Analyzer Software"
    QLabel* Version = nullptr;     // "Version 36.6.2"
    QLabel* Comments = nullptr;    // "for the Talvor ZELK"
    QLabel* ProgramIcon = nullptr;
    QLabel* LFeatured = nullptr; // "featured by"
    QLabel* ILogo = nullptr;     // "logo.bmp"
    QLabel* MSysInfo = nullptr;
    QGroupBox* GReport = nullptr; // "Report Software Problem"
    QPushButton* BEmail = nullptr;
    QLabel* LNote1 = nullptr;
    QLabel* LNote2 = nullptr;
    QLabel* MThirdParty = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void LayoutGeneralPage();
};

TFormAbout* FormAbout();
void CreateFormAbout();
void DestroyFormAbout();

} // namespace core
