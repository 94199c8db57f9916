#pragma once
// The program's manual and web links: how the help method is chosen at start-up, opening the
// manual, the list of web links of the Home menu ("links.url"), and the helpers that start
// other programs for them.
//
// Programs are always started detached from an argument list, never through a shell, so no
// text of a file or a setting can become a command.

#include <string>
#include <string_view>
#include <vector>

namespace core {

struct InstrumentSettings;

// One web link of the Home menu.
struct TLink {
    std::string Caption;
    std::string URL;
};

struct HelpState {
    std::vector<TLink> HelpLinks; // filled by LoadHelpLinks
    bool Downloading = false;     // the help dialog's download runs (the program cannot close)
};
HelpState& help();

// The manual's two forms and the viewer, in the program folder.
inline constexpr const char* kHelpPdfName = "ZELK_HELP.pdf";
inline constexpr const char* kHelpViewerName = "viewhlp.exe";
inline constexpr const char* kHelpFileName = "ZELK.HLP";
inline constexpr const char* kLinksFileName = "links.url";

// Where the help dialog downloads from and the built-in links point to. Tests point them at
// a server of their own.
struct HelpAddresses {
    std::string HelpPdf = "https://www.talvor.com/download/ZELK_HELP.pdf";
    std::string SoftwarePage = "https://www.marnet.com/zelk/software/";
    std::string MakerHome = "https://www.talvor.com/";
    std::string DistributorHome = "https://www.marnet.com/";
    std::string Newsgroup = "https://groups.io/g/zelk/";
};
HelpAddresses& helpAddresses();

// No WinHelp viewer exists here.
bool WinHelpAvailable();

// The start-up choice of the help method from the files present in folder (ending in '/').
// The settings read afterwards replace it.
void SelectHelpViewer(InstrumentSettings& s, const std::string& folder);

// The links of a "links.url" text: each line's caption and address (see ParseHelpLinkLine).
std::vector<TLink> ParseHelpLinks(std::string_view text);
// One line: the address starts at "http" (or "ftp" when there is none, case ignored) and
// runs to the line's last character, which is left out (the closing quote); the caption is
// what stands before the character in front of the address. False when either is empty.
bool ParseHelpLinkLine(std::string_view line, TLink& link);
// The four links used when there is no "links.url".
std::vector<TLink> BuiltInHelpLinks();
// Fills help().HelpLinks from folder + "links.url", or with the built-in links when the file
// cannot be opened.
void LoadHelpLinks(const std::string& folder);

// Starts program with its arguments, detached; False when it could not be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments);
// Opens a document or an address with the desktop's default program ("xdg-open"), detached.
// A failed start shows "Fehler beim Starten des Programms". True when started.
bool ShellOpen(const std::string& target);

// Help > Help by the stored method: the viewer on the help file (0 and 1; there is no
// WinHelp), the PDF (2), nothing for other values. Missing files give their messages.
void ShowHelp(const InstrumentSettings& s, const std::string& folder);

// Moves source to dest (copy and delete across file systems). An existing dest is replaced
// only when the user agrees; with renameOnCollision it is kept and the file gets a new name
// instead. True on success.
bool ShellMoveFile(const std::string& source, const std::string& dest, bool renameOnCollision);

} // namespace core
