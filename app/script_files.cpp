// Script files: loading, the tokens of a line and the thirteen keywords. Each step-done of the
// remote-control window runs one line (TFormRC::StepDone); a line whose work ends at once posts
// the next step-done itself, a sweep line leaves that to the end of its sweep.

#include "app/script_files.h"

#include "app/remote_control.h"
#include "core/program_state.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "core/text_utils.h"
#include "engine/measurement_data.h"
#include "files/services.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace core {

// Clears the output before any check, so each early return hands back an empty list. Type and size
// are tested before the open, because opening a FIFO could already block.
bool ReadScriptLines(const std::string& fileName, std::vector<std::string>& lines) {
    lines.clear();
    std::error_code ec;
    const std::filesystem::path path(fileName);
    if (fileName.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxScriptFileSize) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    std::string line;
    while (ReadTextLine(in, line))
        if (!line.empty()) lines.push_back(line);
    return true;
}

// Writes to value only on success, so a caller's default survives a bad token. A leading blank can
// only come from a quoted token and is refused here.
bool ScriptInteger(const std::string& token, int& value) {
    if (token.empty() || token[0] == ' ') return false;
    // The integer parse also takes "0x" and "x"; a script writes "$" for hexadecimal.
    const size_t digits = (token[0] == '-' || token[0] == '+') ? 1 : 0;
    // The sign is skipped first, so "-0x10" is refused like "0x10", while "$10" goes on to the
    // parse. The size tests keep a lone "+" or "-" from being indexed past its end.
    if (token.size() > digits && (token[digits] == 'x' || token[digits] == 'X' ||
                                  (token.size() > digits + 1 && token[digits] == '0' &&
                                   (token[digits + 1] == 'x' || token[digits + 1] == 'X'))))
        return false;
    int n = 0;
    if (!ParseKeyInteger(token, n)) return false;
    value = n;
    return true;
}

// Blanks at either end, possible in a quoted token, are refused before the parse, and infinities
// and NaN after it. As in ScriptInteger, value is left alone on failure.
bool ScriptReal(const std::string& token, double& value) {
    if (token.empty() || token.front() == ' ' || token.back() == ' ') return false;
    double x = 0.0;
    if (!ParseKeyFloat(token, x) || !std::isfinite(x)) return false;
    value = x;
    return true;
}

bool IsBlankScriptLine(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

// ---- TFormRC: loading and running ---------------------------------------------------------

bool TFormRC::LoadScriptFile(const std::string& fileName) {
    // The old script is dropped first, so a failed load leaves nothing to run. False covers both
    // an unreadable file and one without lines; ScriptReadFailed tells the two apart.
    RemoteControlState& rc = remoteControl();
    rc.ScriptLines.clear();
    rc.ScriptLineIndex = 0;
    std::vector<std::string> lines;
    rc.ScriptReadFailed = !ReadScriptLines(RemoteFilePath(fileName), lines);
    if (rc.ScriptReadFailed) return false;
    rc.ScriptLines = std::move(lines);
    return !rc.ScriptLines.empty();
}

void TFormRC::OpenandrunScript1Click() {
    FileRequest request;
    request.title = "Open Script";
    request.filter = "script files|*.scr";
    request.defaultExt = "scr";
    request.mustExist = true;
    std::string name;
    // Cancelling returns before the stored name is touched, so a later reload still uses the
    // previous script.
    if (!prompt().openFile(request, name)) return;
    program().ScriptFileName = name;
    UpdateScriptLabel();
    ReloadandrunScript1Click();
}

void TFormRC::ReloadandrunScript1Click() {
    LoadScriptFile(program().ScriptFileName);
    if (remoteControl().ScriptLines.empty()) {
        AddLog("No script loaded!");
        return;
    }
    // The run is started by a posted message rather than a direct call, so this handler returns
    // first.
    platform::postMessage(this, WM_RC_START, 0, 0);
}

void TFormRC::ProcessScriptLine() {
    RemoteControlState& rc = remoteControl();
    // Past the last line nothing is posted, which ends the chain of step-dones and with it the
    // script.
    if (rc.ScriptLineIndex < 0 || rc.ScriptLineIndex >= static_cast<int>(rc.ScriptLines.size()))
        return;
    // Works on a copy because NextToken consumes the text; the stored line stays whole.
    std::string line = rc.ScriptLines[static_cast<size_t>(rc.ScriptLineIndex)];
    // A line of blanks is skipped like a comment.
    if (IsBlankScriptLine(line)) {
        ++rc.ScriptLineIndex;
        PostStepDone();
        return;
    }
    std::string keyword;
    NextToken(line, keyword);
    // Only the first token is tested, so ";note" is a comment, but in "sweep s21 ; note" the ";"
    // is read as a trace word and the line fails.
    if (!keyword.empty() && keyword[0] == ';') {
        ++rc.ScriptLineIndex;
        PostStepDone();
        return;
    }
    RunScriptKeyword(keyword, line);
}

namespace {

// The trace words of "sweep" and "writes1p": data-space block of the S-parameter.
int SParameterBlock(const std::string& word) {
    if (word == "s21") return 0;
    if (word == "s11") return 1;
    if (word == "s12") return 2;
    if (word == "s22") return 3;
    return -1;
}

// The position of a word is its case number in RunScriptKeyword, and the search there is bounded
// by a literal 13; table, bound and cases must change together. Entries are lower case because
// unquoted tokens are.
const char* const kKeywords[] = {
    "loadcal",  "loadmastercal", "range",    "frame",    "timeperpoint", "settxpower", "sweep",
    "calsweep", "caldir",        "writes1p", "writes2p", "readsnp",      "exitzelk"};

// The position is the index given to RemoteCalSweep, for example 4 for "thru"; the search loop's
// literal 6 must match the length.
const char* const kStandards[] = {"short", "open", "load", "crosstalk", "thru", "thrumatch"};

} // namespace

// Inside the switch, "break" means a bad argument and falls to the Fail at the end, while "return"
// means the case has dealt with the outcome itself or handed it to a worker. A new case must keep
// to this, or the script stalls or reports a false failure.
void TFormRC::RunScriptKeyword(const std::string& keyword, std::string& rest) {
    RemoteControlState& rc = remoteControl();
    int k = 0;
    while (k < 13 && keyword != kKeywords[k])
        ++k;
    if (k == 13) {
        Fail(1, "unknown keyword \"" + keyword + "\"");
        return;
    }
    // Advanced before the work starts, so the step-done that follows finds the next line. An
    // unknown keyword has already returned with the index still on its own line.
    ++rc.ScriptLineIndex;
    std::string a, b, c;
    switch (k) {
    case 0: // loadcal
    case 1: // loadmastercal
        NextToken(rest, a);
        if (a.empty()) break;
        rc.RemoteReadFile = a;
        UpdateFileLabels();
        if (k == 0)
            RemoteLoadCal(a);
        else
            RemoteLoadMasterCal(a);
        return;
    case 2: { // range
        double start = 0, stop = 0;
        NextToken(rest, a);
        NextToken(rest, b);
        // Both numbers are parsed before either is applied, so a malformed stop leaves the start
        // unchanged.
        if (!ScriptReal(a, start) || !ScriptReal(b, stop)) break;
        if (!RemoteSetStart(start) || !RemoteSetStop(stop)) break;
        PostStepDone();
        return;
    }
    case 3: { // frame
        int n = 0;
        NextToken(rest, a);
        if (!ScriptInteger(a, n)) break;
        // Written without a limit check; a count the points edit refuses stops the script.
        files::SetNPointsEdit(n);
        // The edit gives no result, so a refusal is recognised by the point count differing from
        // n. An accepted count stays applied even if the lin/log word then fails.
        if (engine::measurement().NPoints != n) break;
        NextToken(rest, b);
        if (b != "lin" && b != "log") break;
        if (!RemoteSetSweepType(b == "log")) break;
        PostStepDone();
        return;
    }
    case 4: { // timeperpoint
        double ms = 0;
        NextToken(rest, a);
        if (!ScriptReal(a, ms)) break;
        if (!RemoteSetTimePerPoint(ms)) break;
        PostStepDone();
        return;
    }
    case 5: { // settxpower
        int level = 0;
        NextToken(rest, a);
        if (!ScriptInteger(a, level)) break;
        // Out-of-range levels are limited, not refused: 20000 becomes 16383 and -5 becomes 0. This
        // also keeps a negative number from turning into a huge unsigned one in the cast.
        level = std::clamp(level, 0, 16383);
        const bool ok = RemoteSetTXPower(static_cast<uint32_t>(level));
        ShowStatus(TXPowerText(level));
        if (ok)
            SetStatusAndPost(0);
        else
            Fail(1, "the transmit level could not be set");
        return;
    }
    case 6: { // sweep
        bool on[4] = {false, false, false, false};
        bool any = false;
        // Takes up to four trace words in any order; a repeated one just sets its flag again.
        // These breaks leave only the loop, not the switch.
        for (int i = 0; i < 4; ++i) {
            NextToken(rest, a);
            if (a.empty()) break;
            const int block = SParameterBlock(a);
            if (block < 0) break;
            on[block] = true;
            any = true;
        }
        // Tells the two early loop exits apart: an empty token is the normal end of the line, a
        // non-empty unknown word is an error. "sweep s21 s11" passes with two flags set, "sweep
        // s21 foo" fails although s21 was accepted.
        if (!any || (!a.empty() && SParameterBlock(a) < 0)) break;
        RemoteSweep(on[0], on[1], on[2], on[3], false);
        return;
    }
    case 7: { // calsweep
        NextToken(rest, a);
        int index = 0;
        while (index < 6 && a != kStandards[index])
            ++index;
        if (index == 6) break;
        RemoteCalSweep(index, true);
        return;
    }
    case 8: // caldir
        NextToken(rest, a);
        if (a != "forward" && a != "reverse") break;
        RemoteSetDirection(a == "reverse" ? 1 : 0);
        return;
    case 9: { // writes1p
        NextToken(rest, a);
        // An empty name keeps the current write file. The trace is still read from the second
        // token, so "writes1p s21" takes s21 as the file name and fails for lack of a trace.
        if (!a.empty()) {
            rc.RemoteWriteFile = a;
            UpdateFileLabels();
        }
        NextToken(rest, b);
        const int block = SParameterBlock(b);
        if (block < 0) break;
        RemoteWriteS1P(rc.RemoteWriteFile, block);
        return;
    }
    case 10: // writes2p
        NextToken(rest, a);
        if (a.empty()) break;
        rc.RemoteWriteFile = a;
        UpdateFileLabels();
        RemoteWriteS2P(a);
        return;
    case 11: { // readsnp
        int ports = 0, target = 0;
        NextToken(rest, a);
        NextToken(rest, b);
        NextToken(rest, c);
        // All three arguments must be present and well formed before the read file is changed. The
        // ranges of ports and target are not checked here but left to RemoteReadSnp.
        if (a.empty() || !ScriptInteger(b, ports) || !ScriptInteger(c, target)) break;
        rc.RemoteReadFile = a;
        UpdateFileLabels();
        RemoteReadSnp(ports, target, a);
        return;
    }
    case 12: // exitzelk
        ExitFromCommand();
        return;
    default:
        break;
    }
    // Reached by each case that broke out of the switch; no step-done has been posted for the line
    // by then.
    Fail(1, "missing or bad argument");
}

} // namespace core
