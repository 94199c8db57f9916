// The dialogs of the window system behind the prompt interface.
#include "core/prompt.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <algorithm>

namespace core {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Lines may be separated by CR alone (the system's texts), CR LF or LF.
QString BoxText(const std::string& s) {
    QString t = Q(s);
    // CR LF must go first; otherwise its CR would be turned into a second line break by the next
    // step.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// "Description|*.a;*.b|All|*.*" -> "Description (*.a *.b);;All (*)".
QString QtFilter(const std::string& filter) {
    const QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList out;
    // Takes description and masks in pairs. A last description without masks is dropped, and an
    // empty filter gives an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // As a plain wildcard "*.*" would miss names without a dot, so it is widened to "*".
        for (QString& m : masks)
            if (m.trimmed() == QStringLiteral("*.*")) m = QStringLiteral("*");
        out << parts[i] + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

// Joins folder and proposed name into the one path Qt's dialogs start from. When both are given,
// only the last part of the name is used: folder "data" and name "old/a.s2p" give "data/a.s2p".
QString StartPath(const FileRequest& r) {
    if (r.fileName.empty()) return Q(r.initialDir);
    if (r.initialDir.empty()) return Q(r.fileName);
    return Q(r.initialDir) + QLatin1Char('/') + QFileInfo(Q(r.fileName)).fileName();
}

// Accepts the extension as "s2p", ".s2p" or "*.s2p" by stripping leading stars and dots. "plot"
// then becomes "plot.s2p", while "plot.txt" keeps its own suffix; an empty extension changes
// nothing.
std::string WithDefaultExt(const QString& chosen, const std::string& defaultExt) {
    QString name = chosen;
    QString ext = Q(defaultExt);
    while (ext.startsWith(QLatin1Char('*')) || ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (!ext.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += QLatin1Char('.') + ext;
    return name.toStdString();
}

// Answers each request with a modal Qt dialog and returns once the user has closed it. It keeps no
// state between calls, so one instance can serve the whole program. Where a request is cancelled,
// the caller's output string is left unchanged.
class DialogPromptImpl final : public Prompt {
public:
    int message(const MessageRequest& request) override {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(request.caption.empty() ? QApplication::applicationDisplayName()
                                                   : Q(request.caption));
        box.setText(BoxText(request.text));
        switch (request.icon) {
        case PromptIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case PromptIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case PromptIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case PromptIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case PromptIcon::None:
            break;
        }
        // The box shows above windows that stay on top.
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // Ties a request's button flag to Qt's button and to the modal result. The same table
        // builds the button set, finds the escape button and translates the pressed button back,
        // so a new button needs a row here.
        struct ButtonDef {
            unsigned flag;
            QMessageBox::StandardButton button;
            int result;
        };
        static const ButtonDef defs[] = {
            {mbOK, QMessageBox::Ok, mrOk},
            {mbYes, QMessageBox::Yes, mrYes},
            {mbNo, QMessageBox::No, mrNo},
            {mbCancel, QMessageBox::Cancel, mrCancel},
            {mbAbort, QMessageBox::Abort, mrAbort},
            {mbRetry, QMessageBox::Retry, mrRetry},
            {mbIgnore, QMessageBox::Ignore, mrIgnore},
        };
        // An empty mask is treated as OK, both for the buttons shown and for the escape answer
        // below.
        const unsigned buttons = request.buttons ? request.buttons : unsigned(mbOK);
        QMessageBox::StandardButtons set;
        bool first = true;
        for (const ButtonDef& d : defs) {
            if (!(buttons & d.flag)) continue;
            set |= d.button;
            if (first) box.setDefaultButton(d.button);
            first = false;
        }
        box.setStandardButtons(set);
        // Follows the same rule as the scripted prompt, so closing the box gives the same answer
        // in both: with mbYesNo the escape button is No. The test against set skips an escape
        // answer whose button is not in the box, as with Retry and Ignore alone, which give mrOk.
        const int escape = EscapeResult(buttons);
        for (const ButtonDef& d : defs)
            if (d.result == escape && (set & d.button)) box.setEscapeButton(d.button);
        box.exec();
        const auto pressed = box.standardButton(box.clickedButton());
        for (const ButtonDef& d : defs)
            if (d.button == pressed) return d.result;
        // Reached when the pressed button matches no row, as when no button was clicked.
        return escape;
    }

    bool openFile(const FileRequest& request, std::string& fileName) override {
        const QString chosen =
            QFileDialog::getOpenFileName(QApplication::activeWindow(), Q(request.title),
                                         StartPath(request), QtFilter(request.filter));
        // Qt reports a cancelled dialog as an empty name.
        if (chosen.isEmpty()) return false;
        fileName = chosen.toStdString();
        return true;
    }

    bool saveFile(const FileRequest& request, std::string& fileName) override {
        QFileDialog::Options options;
        // Qt asks before overwriting unless told not to, so the option is set when no question is
        // wanted.
        if (!request.confirmOverwrite) options |= QFileDialog::DontConfirmOverwrite;
        const QString filters = QtFilter(request.filter);
        // Qt takes and returns the selected filter as text, while requests count filters from 1.
        // Splitting the same string that goes to the dialog lets the two be matched: index 2 of "A
        // (*.a);;All (*)" selects "All (*)". An index of 0 or beyond the list selects none.
        const QStringList filterList = filters.split(QStringLiteral(";;"));
        QString selected = request.filterIndex > 0 && request.filterIndex <= filterList.size()
                               ? filterList[request.filterIndex - 1]
                               : QString();
        const QString chosen =
            QFileDialog::getSaveFileName(QApplication::activeWindow(), Q(request.title),
                                         StartPath(request), filters, &selected, options);
        if (chosen.isEmpty()) return false;
        // indexOf counts from 0 and gives -1 for a text not in the list; adding 1 and raising to
        // at least 1 turns the latter into the first filter.
        if (request.chosenFilter)
            *request.chosenFilter = std::max<int>(1, int(filterList.indexOf(selected)) + 1);
        fileName = WithDefaultExt(chosen, request.defaultExt);
        return true;
    }

    bool chooseFolder(const std::string& title, const std::string& start, bool newFolderButton,
                      std::string& folder) override {
        // Built as an object rather than through Qt's static folder function, because the steps
        // below need to reach its options and its child widgets.
        QFileDialog dialog(QApplication::activeWindow(), Q(title), Q(start));
        dialog.setObjectName(QStringLiteral("BrowseForFolder"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (!newFolderButton) {
            // Only our own dialog is sure to leave the new-folder button and command out.
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            // Blocks creating folders in the dialog itself; hiding the button then removes the
            // visible control. The button is looked up by its object name inside Qt's own dialog,
            // so this must follow the switch away from the native one.
            dialog.setOption(QFileDialog::ReadOnly, true);
            if (auto* b = dialog.findChild<QWidget*>(QStringLiteral("newFolderButton"))) b->hide();
        }
        if (dialog.exec() != QDialog::Accepted) return false;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty() || chosen.front().isEmpty()) return false;
        folder = chosen.front().toStdString();
        return true;
    }

    int showModal(QDialog& form) override {
        form.setResult(mrNone);
        const int result = form.exec();
        // QDialog's plain reject gives 0, which equals mrNone and is reported as mrCancel; accept
        // gives 1, which equals mrOk. Other values set by the form, such as mrYes, pass through.
        return result != mrNone ? result : mrCancel;
    }
};

} // namespace

Prompt& DialogPrompt() {
    // Built on the first call and kept until the program ends, so the returned reference can be
    // held.
    static DialogPromptImpl dialogs;
    return dialogs;
}

} // namespace core
