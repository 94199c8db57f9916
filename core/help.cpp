/*
 * Chooses and opens the manual, supplies the web links and moves downloaded files into place.
 * SelectHelpViewer records a method and paths in the settings, and ShowHelp later acts on whatever
 * is stored there. The links pass from the file through ParseHelpLinks into help().HelpLinks,
 * which each load replaces completely. Every program start goes through StartDetached, and
 * StartOrComplain adds the message for the user.
 */
#include "core/help.h"

#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "core/settings_file.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace core {

HelpState& help() {
    static HelpState h;
    return h;
}

HelpAddresses& helpAddresses() {
    static HelpAddresses a;
    return a;
}

bool WinHelpAvailable() {
    return false;
}

// HelpByExe is left as it was when neither file is found. With both present the viewer wins with
// 1, but HelpPDF stays filled, so switching to the PDF later needs no new search.
void SelectHelpViewer(InstrumentSettings& s, const std::string& folder) {
    s.HelpPDF.clear();
    s.HelpViewer.clear();
    // The later the test, the higher its preference.
    if (FileExistsByOpen(folder + kHelpPdfName)) {
        s.HelpByExe = 2;
        s.HelpPDF = folder + kHelpPdfName;
    }
    if (FileExistsByOpen(folder + kHelpViewerName)) {
        s.HelpByExe = 1;
        s.HelpViewer = folder + kHelpViewerName;
    }
    if (WinHelpAvailable()) s.HelpByExe = 0;
}

bool ParseHelpLinkLine(std::string_view line, TLink& link) {
    // Searching a lower-case copy of equal length ignores case, while the positions found still
    // fit the original line.
    std::string lower(line);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t p = lower.find("http");
    // "ftp" is tried only when "http" occurs nowhere in the line, even if it would stand further
    // left.
    if (p == std::string::npos) p = lower.find("ftp");
    if (p == std::string::npos) return false;
    // p is 0-based here: the address is [p, size-1), the caption the p-1 characters before
    // the one in front of the address.
    const std::string url =
        line.size() > p + 1 ? std::string(line.substr(p, line.size() - 1 - p)) : std::string();
    // For the line Home"ftp:x" p is 5 and the size 11: the address is the 5 characters from p, the
    // caption the first 4, and both quotes drop out. The test on p keeps p - 1 from wrapping below
    // zero.
    const std::string caption = p >= 1 ? std::string(line.substr(0, p - 1)) : std::string();
    if (url.empty() || caption.empty()) return false;
    link.Caption = caption;
    link.URL = url;
    return true;
}

std::vector<TLink> ParseHelpLinks(std::string_view text) {
    std::vector<TLink> links;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        TLink link;
        if (ParseHelpLinkLine(text.substr(start, end - start), link)) links.push_back(link);
        start = end;
        // CR LF, a lone CR and a lone LF each end a line. At least one character is consumed per
        // round, so the loop finishes; blank lines hold no address and add nothing.
        if (start < text.size() && text[start] == '\r') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    return links;
}

std::vector<TLink> BuiltInHelpLinks() {
    const HelpAddresses& a = helpAddresses();
    return {{"ZELK Software Download Page", a.SoftwarePage},
            {"Talvor", a.MakerHome},
            {"Marnet", a.DistributorHome},
            {"ZELK Newsgroup", a.Newsgroup}};
}

void LoadHelpLinks(const std::string& folder) {
    std::ifstream in(folder + kLinksFileName, std::ios::binary);
    // Only a file that cannot be opened brings the built-in links; one that opens but holds no
    // valid line gives an empty list.
    if (!in) {
        help().HelpLinks = BuiltInHelpLinks();
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    help().HelpLinks = ParseHelpLinks(text.str());
}

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    // QProcess hands the arguments over one by one, so spaces and quotes in a path need no
    // escaping.
    return QProcess::startDetached(QString::fromStdString(program), args);
}

namespace {

bool StartOrComplain(const std::string& program, const std::vector<std::string>& arguments) {
    if (StartDetached(program, arguments)) return true;
    MessageBox("Fehler beim Starten des Programms", "Programm Starten", mbOK, PromptIcon::Error);
    return false;
}

} // namespace

bool ShellOpen(const std::string& target) {
    // True means that xdg-open itself was started, not that it managed to open the target.
    return StartOrComplain("xdg-open", {target});
}

void ShowHelp(const InstrumentSettings& s, const std::string& folder) {
    switch (s.HelpByExe) {
    case 0: // no WinHelp here: the alternative viewer is the only way to the help file
    case 1:
        // The path is tested at each call, so a viewer removed since it was chosen gives the
        // explanatory message instead of a failed start.
        if (FileExistsByOpen(s.HelpViewer))
            StartOrComplain(s.HelpViewer, {folder + kHelpFileName});
        else
            ShowMessage("Error:\rNo help viewer specified or help viewer not found.\rGo to "
                        "\"Help-Configure Help\" and select an appropriate viewer.");
        break;
    case 2:
        if (FileExistsByOpen(s.HelpPDF))
            ShellOpen(s.HelpPDF);
        else
            ShowMessage("Error:\rNo pdf help file specified or pdf help file not found.\rGo to "
                        "\"Help-Configure Help\" and select an appropriate file.");
        break;
    default:
        break;
    }
}

bool ShellMoveFile(const std::string& source, const std::string& dest, bool renameOnCollision) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(source, ec)) return false;
    fs::path target = dest;
    if (fs::exists(target, ec)) {
        if (renameOnCollision) {
            const fs::path stem = target.stem(), ext = target.extension();
            // Numbers are tried from 2 until a name is free: "a.pdf" becomes "a (2).pdf", then "a
            // (3).pdf". Stem and extension come from the original name, so the suffixes do not
            // pile up.
            for (int n = 2; fs::exists(target, ec); ++n)
                target = fs::path(dest).parent_path() /
                         (stem.string() + " (" + std::to_string(n) + ")" + ext.string());
        } else if (MessageBox("This folder already contains a file named \"" +
                                  target.filename().string() + "\".\rDo you want to replace it?",
                              "Confirm File Replace", mbYesNo, PromptIcon::Question) != mrYes) {
            // Any answer but Yes leaves both files as they were.
            return false;
        }
    }
    // On one file system this replaces an existing target in a single step. Any failure, not just
    // a move between file systems, leads on to the copy below.
    fs::rename(source, target, ec);
    if (!ec) return true;
    // Across file systems: copy to a temporary file beside the target, rename it over the
    // target, then delete the source.
    const fs::path tmp = target.string() + ".part";
    // The copy goes to the side name so that an interrupted or failed copy leaves the existing
    // target intact.
    fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::rename(tmp, target, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    // The target is complete by now, so the move counts as successful whatever the outcome of this
    // removal.
    fs::remove(source, ec);
    return true;
}

} // namespace core
