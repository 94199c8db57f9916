#pragma once
// E-mail with an attachment through the desktop's mail program: "xdg-email" opens a new
// message in the user's mail program, filled in, for the user to send. It is started from an
// argument list, never through a shell, so no text of the message can become a command.

#include <string>
#include <vector>

namespace core {

struct MailState {
    // Appended to a mail error message (set by MailDebugReport).
    std::string MailHint;
    // The support address the debug report goes to; tests may change it.
    std::string SupportAddress = "support@talvor.com";
};
MailState& mail();

// The arguments "xdg-email" gets for a message (sender fields have no place there).
std::vector<std::string> MailArguments(const std::string& subject, const std::string& body,
                                       const std::string& attachment,
                                       const std::string& recipientAddress,
                                       const std::string& recipientName);

// Opens the message in the mail program and waits (keeping messages flowing) until the mail
// program's launcher has finished. 0 on success, -1 when "xdg-email" cannot be started, else
// its exit status. A non-zero result shows "Error sending mail (n)." + CR + MailHint.
int SendMail(const std::string& subject, const std::string& body, const std::string& attachment,
             const std::string& recipientAddress, const std::string& recipientName,
             const std::string& senderAddress, const std::string& senderName);

// The debug report's mail: the hint names programFolder + "tmp/", the subject is
// "ZELK36.6.2 debug info" and the recipient the support address. The result of SendMail.
int MailDebugReport(const std::string& body, const std::string& attachment,
                    const std::string& programFolder);

} // namespace core
