// The main window's Help and Home menus and the software-update items.

#include "app/about_box.h"
#include "app/form_main.h"
#include "core/common_settings.h"
#include "core/help.h"
#include "core/help_dialog.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "platform/program_folder.h"

#include <QAction>

namespace core {

void TFormMain::Help2Click() {
    ShowHelp(instrumentSettings(), platform::ProgramFolder());
}

void TFormMain::ConfigureHelp1Click() {
    TFCHelp* dialog = FCHelp();
    if (!dialog) return;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void TFormMain::About1Click() {
    TFormAbout* about = FormAbout();
    if (!about) return;
    about->show();
    about->raise();
    about->activateWindow();
}

void TFormMain::Home1Click(QObject* sender) {
    const std::vector<TLink>& links = help().HelpLinks;
    for (size_t k = 0; k < HelpLinks.size(); ++k) {
        if (HelpLinks[k] != sender) continue;
        if (k < links.size()) ShellOpen(links[k].URL);
        return;
    }
}

void TFormMain::AutoSoftClick() {
    coreSettings().AutoCheckSoft = AutoSoft->isChecked();
}

void TFormMain::CheckforSoftwareUpdates1Click() {
    // pending: the software-update window (FormSoft) is shown modally here.
}

void TFormMain::NewVersionAvailable() {
    if (MessageBox("New ZELK Software Version available. Do you want to download?\r\n\r\n(You "
                   "can disable this automatic check under File-Software Updates...)",
                   "ZELK Software Updates Check", mbOKCancel, PromptIcon::Question) != mrOk)
        return;
    // pending: the software-update window (FormSoft) is shown modally here.
}

} // namespace core
