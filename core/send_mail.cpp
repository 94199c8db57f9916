/*
 * Composes a message for the desktop's mail program and waits for its launcher. MailArguments
 * builds the argument list, SendMail runs the process inside a local event loop and reports
 * failure in a message box, and MailDebugReport wraps both for debug data. The shared MailState
 * supplies the recipient of that report and the hint that SendMail adds to its error text.
 */
#include "core/send_mail.h"

#include "core/prompt.h"

#include <QEventLoop>
#include <QProcess>
#include <QStringList>

namespace core {

MailState& mail() {
    static MailState m;
    return m;
}

std::vector<std::string> MailArguments(const std::string& subject, const std::string& body,
                                       const std::string& attachment,
                                       const std::string& recipientAddress,
                                       const std::string& recipientName) {
    std::vector<std::string> args;
    // Each option is added together with its value or not at all, so an empty text cannot make an
    // option swallow the next argument.
    if (!subject.empty()) args.insert(args.end(), {"--subject", subject});
    if (!body.empty()) args.insert(args.end(), {"--body", body});
    if (!attachment.empty()) args.insert(args.end(), {"--attach", attachment});
    if (!recipientAddress.empty()) {
        // The name is shown beside the address only where it cannot be mistaken for more
        // addresses or an option.
        const bool plainName = !recipientName.empty() &&
                               recipientName.find_first_of("<>,;\"\r\n") == std::string::npos;
        args.push_back(plainName ? recipientName + " <" + recipientAddress + ">"
                                 : recipientAddress);
    }
    return args;
}

int SendMail(const std::string& subject, const std::string& body, const std::string& attachment,
             const std::string& recipientAddress, const std::string& recipientName,
             const std::string& /*senderAddress*/, const std::string& /*senderName*/) {
    QStringList args;
    for (const std::string& a :
         MailArguments(subject, body, attachment, recipientAddress, recipientName))
        args << QString::fromStdString(a);
    QProcess process;
    QEventLoop loop;
    int result = 0;
    QObject::connect(&process, &QProcess::finished, &loop, [&](int code, QProcess::ExitStatus st) {
        // After a crash the exit code has no meaning, so 1 is reported instead.
        result = st == QProcess::NormalExit ? code : 1;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        // A process that fails to start emits no finished signal, so the loop has to be ended
        // here. A crash is followed by finished, which sets the result.
        if (e == QProcess::FailedToStart) {
            result = -1;
            loop.quit();
        }
    });
    // The signals are connected beforehand because a failed start may be reported during this
    // call. The result is then already -1 and the loop is not entered, as a quit issued before
    // exec would not end it.
    process.start(QStringLiteral("xdg-email"), args);
    // The mail program is modal to the program: its launcher is waited for here.
    if (process.state() != QProcess::NotRunning || result == 0) loop.exec();
    if (result != 0)
        MessageBox("Error sending mail (" + std::to_string(result) + ")." + "\r" + mail().MailHint,
                   "Error", mbOK, PromptIcon::Error);
    return result;
}

int MailDebugReport(const std::string& body, const std::string& attachment,
                    const std::string& programFolder) {
    // Set before SendMail, which reads the hint when it fails, and left in place afterwards.
    // programFolder must end with a separator, since "tmp/" is appended directly.
    mail().MailHint = "You can find the compiled debug data in " + programFolder + "tmp/ ." + "\r" +
                      "Please email debug.zip manually.";
    return SendMail("ZELK36.6.2 debug info", body, attachment, mail().SupportAddress, "Talvor", "",
                    "");
}

} // namespace core
