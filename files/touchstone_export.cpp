/*
 * Writes sweep data, stored plots and the two-port and three-port results as Touchstone files, for
 * menu commands, remote control and a tool's folder. Each path pairs a TouchstoneLayout with a
 * TouchstoneData and ends in WriteTouchstoneFile. The columns are views into the measurement
 * arrays or local vectors, not copies, so their source must outlive the write. Interactive
 * commands check the data, then ask for the comment and the file name, and write inside WriteStep;
 * the functions without prompts report by a bool or a number. RunTouchstoneMenuItem leads from the
 * menu table to the commands.
 */
#include "files/touchstone_export.h"

#include "files/binary_files.h"

#include <QStatusBar>

#include <exception>
#include <filesystem>

#include "core/comment_dialog.h"
#include "core/common_settings.h"
#include "core/file_utils.h"
#include "core/instrument_settings.h"
#include "core/paths_file.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"

namespace files {

namespace {

using core::TComplex;

constexpr const char* kNothingToExport = "Nothing to export!";
constexpr int kThreePortFirstBlock = 14;
constexpr int kThreePortLastBlock = 22;

void ShowStatus(const std::string& text) {
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->ShowStatus(text);
}

// The folder part of a path, with its separator; empty when it has none.
std::string FolderPart(const std::string& path) {
    // Both kinds of separator count, and the last one is kept in the result, so a file name can be
    // appended directly.
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

bool FolderExists(const std::string& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(core::SlashPath(folder), ec);
}

// n values of data-space block `block`; an empty span when the data spaces do not hold it.
std::span<const TComplex> Block(int block) {
    const auto& m = engine::measurement();
    const size_t n = static_cast<size_t>(std::max(m.NPoints, 0));
    // With 201 points block 2 needs 603 values and covers 402 to 602. With no points the result is
    // empty as well, so an empty span alone does not tell a caller that the block is missing.
    if (block < 0 || (static_cast<size_t>(block) + 1) * n > m.DataSpaces.size()) return {};
    return std::span<const TComplex>(m.DataSpaces).subspan(static_cast<size_t>(block) * n, n);
}

std::span<const double> Frequencies() {
    const auto& m = engine::measurement();
    const size_t n = static_cast<size_t>(std::max(m.NPoints, 0));
    // When Freq holds fewer values than NPoints the span is shorter. The callers compare its size
    // with NPoints and refuse, so no file gets points without a frequency.
    return std::span<const double>(m.Freq).first(std::min(n, m.Freq.size()));
}

TouchstoneLayout Layout(TouchstonePorts ports, int format, bool capitals, bool comment) {
    TouchstoneLayout l;
    l.Ports = ports;
    l.Format = format;
    l.ListType = engine::measurement().SweepType;
    l.Unit = engine::sweepGrid().fUnit;
    l.UnitInCapitals = capitals;
    // Without the flag the comment keeps its default. The remote and tool files are written that
    // way, whatever comment the user typed last.
    if (comment) l.Comment = touchstoneExport().SParComment;
    return l;
}

// The extra lines of a zero-span sweep of the own instrument under USB control.
std::optional<ZeroSpanInfo> ZeroSpanLines() {
    const auto& m = engine::measurement();
    const auto& s = core::instrumentSettings();
    // The start and stop must be exactly equal; a span of any other width gets no extra lines.
    if (m.FStart != m.FStop || s.InstrumentKind < 2 || s.ControlMode != 2) return std::nullopt;
    return ZeroSpanInfo{m.NPoints,  m.MsPerPoint, s.DDS1Clock,
                        s.DDS1Mult, s.DDS2Mult,   s.HWClockFactor};
}

// Two-port data of blocks 1, 0, 2, 3 (S11, S21, S12, S22); false when they are missing.
bool DataSpaceTwoPort(TouchstoneData& d) {
    d.Freq = Frequencies();
    for (int b : {1, 0, 2, 3}) {
        const auto col = Block(b);
        if (col.size() < d.Freq.size() || (col.empty() && !d.Freq.empty())) return false;
        d.Columns.push_back(col);
    }
    // The frequency count is tested last, when the columns are already in d, so d is of use to a
    // caller only after True.
    return d.Freq.size() == static_cast<size_t>(std::max(engine::measurement().NPoints, 0));
}

// The comment question: true when the command goes on (SParComment then holds the answer).
bool AskComment() {
    std::string comment = touchstoneExport().SParComment;
    const int result = core::ExecuteCommentDialog(comment);
    // A cancelled dialog leaves the stored comment as it was, because the dialog worked on a copy.
    if (result != core::mrOk) return false;
    touchstoneExport().SParComment = comment;
    return true;
}

bool AskFileName(std::string& mask, const char* ext, std::string& name) {
    return AskTouchstoneFileName(mask, ext, name) == FileChoice::Chosen;
}

// Runs the writing step of a command; a write error is shown as the application shows any
// error that ends a command.
template <class F> ExportOutcome WriteStep(F&& write) {
    try {
        // A writer that returns False had no complete data and has written nothing, which is told
        // apart from a write that broke off with an exception.
        return write() ? ExportOutcome::Written : ExportOutcome::NothingToExport;
    } catch (const std::exception& e) {
        core::MessageBox(e.what(), "", core::mbOK, core::PromptIcon::Error);
        return ExportOutcome::Failed;
    }
}

ExportOutcome OnePortCommand(const TouchstoneLayout& layout, const TouchstoneData& data) {
    if (!AskComment()) return ExportOutcome::Cancelled;
    std::string name;
    if (!AskFileName(core::paths().S1PDir, "s1p", name)) return ExportOutcome::Cancelled;
    TouchstoneLayout l = layout;
    // The layout was built before the question, so its comment is the previous one and has to be
    // replaced by the answer just given.
    l.Comment = touchstoneExport().SParComment;
    return WriteStep([&] {
        WriteTouchstoneFile(name, l, data);
        return true;
    });
}

} // namespace

FileChoice AskExportFile(std::string& mask, const std::string& filter,
                         const std::string& defaultExt, std::string& name) {
    core::FileRequest r;
    r.filter = filter;
    r.defaultExt = defaultExt;
    // The mask serves twice: its folder is where the dialog opens, and the whole of it is the
    // proposed name.
    r.initialDir = FolderPart(mask);
    r.fileName = mask;
    r.mustExist = false;
    if (!core::prompt().saveFile(r, name)) return FileChoice::DialogCancelled;
    // The mask is renewed before the overwrite question, so the chosen folder is remembered even
    // when the user then refuses to overwrite.
    mask = core::MakeFileMask(name);
    if (core::FileExistsByOpen(core::SlashPath(name))) {
        const int answer = core::MessageBox("File " + name + " exists.\r\nOk to overwrite?",
                                            "Warning", core::mbOKCancel, core::PromptIcon::Warning);
        if (answer != core::mrOk) return FileChoice::OverwriteRefused;
    }
    return FileChoice::Chosen;
}

FileChoice AskTouchstoneFileName(std::string& mask, const std::string& ext, std::string& name) {
    // For "s2p" the filter becomes "Touchstone files (*.s2p)|*.s2p" and the default extension
    // "*.s2p".
    return AskExportFile(mask, "Touchstone files (*." + ext + ")|*." + ext, "*." + ext, name);
}

bool AskExportFileName(std::string& mask, const std::string& filter, const std::string& defaultExt,
                       std::string& name) {
    return AskExportFile(mask, filter, defaultExt, name) == FileChoice::Chosen;
}

TouchstoneExportSettings& touchstoneExport() {
    static TouchstoneExportSettings settings;
    return settings;
}

void RegisterTouchstoneExportSettings(core::CommonSettings& c) {
    c.Bind("SParComment=", core::TextSetting(touchstoneExport().SParComment));
}

// ---- Files without prompts -------------------------------------------------------------------

bool WriteS2PFile(const std::string& fileName, int format) {
    const auto& m = engine::measurement();
    const size_t n = static_cast<size_t>(std::max(m.NPoints, 0));
    // Both buffers are split at the current NPoints, so each must hold two full runs of it;
    // otherwise the subspans below would reach past the end.
    if (m.S2PBufferFwd.size() < 2 * n || m.S2PBufferRev.size() < 2 * n || m.Freq.size() < n)
        return false;
    const std::span<const TComplex> fwd(m.S2PBufferFwd), rev(m.S2PBufferRev);
    TouchstoneData d;
    d.Freq = Frequencies();
    // With 201 points S11 starts at Fwd[201], S21 at Fwd[0], S12 at Rev[0] and S22 at Rev[201],
    // which is the column order of the two-port file.
    d.Columns = {fwd.subspan(n, n), fwd.first(n), rev.first(n), rev.subspan(n, n)};
    WriteTouchstoneFile(fileName, Layout(TouchstonePorts::Two, format, true, true), d);
    return true;
}

bool WriteS3PFile(const std::string& fileName, int format) {
    TouchstoneData d;
    d.Freq = Frequencies();
    if (d.Freq.size() != static_cast<size_t>(std::max(engine::measurement().NPoints, 0)))
        return false;
    // The nine blocks 14 to 22 become the nine columns in ascending order, so the data spaces must
    // hold at least 23 blocks of NPoints values.
    for (int b = kThreePortFirstBlock; b <= kThreePortLastBlock; ++b) {
        const auto col = Block(b);
        if (col.size() != d.Freq.size() || (col.empty() && !d.Freq.empty())) return false;
        d.Columns.push_back(col);
    }
    WriteTouchstoneFile(fileName, Layout(TouchstonePorts::Three, format, true, true), d);
    return true;
}

bool WriteS2PFileRI(const std::string& toolPath, const std::string& fileName) {
    const std::string folder = FolderPart(toolPath);
    // A tool path without a folder is refused, since the file is to go into the tool's own folder
    // and not the current one.
    if (folder.empty() || !FolderExists(folder)) return false;
    TouchstoneData d;
    if (!DataSpaceTwoPort(d)) return false;
    WriteTouchstoneFile(folder + fileName, Layout(TouchstonePorts::Two, tfRI, true, false), d);
    return true;
}

// Returns 0 when the file is written, 1 when the folder or the data are missing and nothing was
// tried, 2 when the writing failed. Errors of the writer become a number here, with no message box
// to hold up a remote session. A name without a folder skips the folder test.
int RemoteWriteS2PFile(const std::string& fileName) {
    const std::string folder = FolderPart(fileName);
    if (!folder.empty() && !FolderExists(folder)) return 1;
    TouchstoneData d;
    if (!DataSpaceTwoPort(d)) return 1;
    try {
        WriteTouchstoneFile(fileName, Layout(TouchstonePorts::Two, tfRI, true, false), d);
    } catch (const std::exception&) {
        return 2;
    }
    return 0;
}

int RemoteWriteS1PFile(const std::string& fileName, int block) {
    const std::string folder = FolderPart(fileName);
    if (!folder.empty() && !FolderExists(folder)) return 1;
    TouchstoneData d;
    d.Freq = Frequencies();
    const auto col = Block(block);
    // The range of block is tested apart from the sizes: with no points, a block number out of
    // range also gives an empty span, whose size would match the empty frequencies.
    if (block < 0 || block >= engine::kDataSpaceBlocks || col.size() != d.Freq.size() ||
        d.Freq.size() != static_cast<size_t>(std::max(engine::measurement().NPoints, 0)))
        return 1;
    d.Columns = {col};
    try {
        WriteTouchstoneFile(fileName, Layout(TouchstonePorts::One, tfRI, true, false), d);
    } catch (const std::exception&) {
        return 2;
    }
    return 0;
}

// ---- Commands --------------------------------------------------------------------------------

ExportOutcome WriteS1PFile(int offset, int format) {
    const auto& m = engine::measurement();
    // The sums are made in 64 bits, so a large offset plus the point count cannot overflow an int
    // and slip through the range test.
    const int64_t n = std::max(m.NPoints, 0);
    const int64_t size = static_cast<int64_t>(m.DataSpaces.size());
    // Beside the data spaces' own size, the range read must lie inside them.
    if (size < 5 * n || offset < 0 || offset + n > size ||
        static_cast<int64_t>(m.Freq.size()) < n) {
        ShowStatus(kNothingToExport);
        return ExportOutcome::NothingToExport;
    }
    TouchstoneData d;
    d.Freq = Frequencies();
    d.Columns = {std::span<const TComplex>(m.DataSpaces)
                     .subspan(static_cast<size_t>(offset), static_cast<size_t>(n))};
    // Unlike the files written without prompts, the one-port commands do not ask for the unit in
    // capitals.
    TouchstoneLayout l = Layout(TouchstonePorts::One, format, false, true);
    l.ZeroSpan = ZeroSpanLines();
    return OnePortCommand(l, d);
}

ExportOutcome WritePlotS1PFile(int plot, int format) {
    const auto& m = engine::measurement();
    // The index is tested before PlotSpaces is read; the order of the conditions keeps a bad plot
    // number away from the array.
    if (plot < 0 || plot > 3 || m.PlotSpaces[static_cast<size_t>(plot)].empty()) {
        ShowStatus(kNothingToExport);
        return ExportOutcome::NothingToExport;
    }
    const engine::TMemArray& points = m.PlotSpaces[static_cast<size_t>(plot)];
    // The stored points mix frequency and value, while the writer wants separate columns. These
    // two vectors back the spans in d and therefore have to live until OnePortCommand returns.
    std::vector<double> freq(points.size());
    std::vector<TComplex> values(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        freq[i] = points[i].Freq;
        values[i] = points[i].Value;
    }
    TouchstoneData d;
    d.Freq = freq;
    d.Columns = {values};
    TouchstoneLayout l = Layout(TouchstonePorts::One, format, false, true);
    // Layout filled in the type of the current sweep, but a plot keeps the type stored with it,
    // which can differ.
    l.ListType = m.PlotSweepType[static_cast<size_t>(plot)];
    return OnePortCommand(l, d);
}

bool FillTwoPortBufferFromDataSpaces() {
    auto& m = engine::measurement();
    const size_t n = static_cast<size_t>(std::max(m.NPoints, 0));
    if (m.DataSpaces.size() < 4 * n) {
        ShowStatus(kNothingToExport);
        return false;
    }
    const auto ds = m.DataSpaces.begin();
    // Blocks 0 and 1 go to Fwd, blocks 2 and 3 to Rev. With 201 points that is 0 to 401 and 402 to
    // 803, the halves WriteS2PFile expects.
    m.S2PBufferFwd.assign(ds, ds + static_cast<std::ptrdiff_t>(2 * n));
    m.S2PBufferRev.assign(ds + static_cast<std::ptrdiff_t>(2 * n),
                          ds + static_cast<std::ptrdiff_t>(4 * n));
    return true;
}

ExportOutcome ExportS2P(int format, bool sweepRunning) {
    // A running sweep ends the command without a message.
    if (sweepRunning) return ExportOutcome::Cancelled;
    auto& m = engine::measurement();
    if (!m.S2PBufferValid) {
        const int answer =
            core::MessageBox("Do you want to save the display buffer data?",
                             "WARNING: No valid 2-port data in buffer!", core::mbOKCancel);
        if (answer != core::mrOk) return ExportOutcome::Cancelled;
        if (!FillTwoPortBufferFromDataSpaces()) return ExportOutcome::NothingToExport;
        if (!AskComment()) return ExportOutcome::Cancelled;
        // The buffer counts as valid only once the comment is accepted. After a cancel there, the
        // next export warns again and refills it; after a cancel of the file name, it goes
        // straight to the comment.
        m.S2PBufferValid = true;
    } else if (!AskComment()) {
        return ExportOutcome::Cancelled;
    }
    std::string name;
    if (!AskFileName(core::paths().S2PDir, "s2p", name)) return ExportOutcome::Cancelled;
    return WriteStep([&] { return WriteS2PFile(name, format); });
}

ExportOutcome ExportS3P(int format, bool sweepRunning) {
    if (sweepRunning) return ExportOutcome::Cancelled;
    // There is no way round an invalid three-port buffer: unlike ExportS2P, this command does not
    // offer to save other data.
    if (!engine::measurement().S3PBufferValid) {
        core::MessageBox("No valid 3-port data in buffer, nothing to save!", "Error", core::mbOK);
        return ExportOutcome::NothingToExport;
    }
    if (!AskComment()) return ExportOutcome::Cancelled;
    std::string name;
    if (!AskFileName(core::paths().S3PDir, "s3p", name)) return ExportOutcome::Cancelled;
    return WriteStep([&] { return WriteS3PFile(name, format); });
}

ExportOutcome ExportTraceToS1P(int trace) {
    // Traces are numbered from 1, and the number indexes TraceType directly, so entry 0 is not
    // used here.
    if (trace < 1 || trace > display::kTraceCount) return ExportOutcome::NothingToExport;
    const int source = display::traces().TraceType[static_cast<size_t>(trace)];
    // Sources 23 to 26 are the plots 0 to 3. Any other source is taken as a data-space block:
    // source 2 with 201 points gives offset 402, and a negative one is refused by the range test
    // of WriteS1PFile.
    if (source >= 23 && source <= 26) return WritePlotS1PFile(source - 23, tfRI);
    return WriteS1PFile(source * engine::measurement().NPoints, tfRI);
}

// ---- The File > Export Data menu ------------------------------------------------------------

// The main window builds File > Export Data from this table; each item calls
// RunTouchstoneMenuItem with the state of the sweep button.
// pending: the trace-label pop-up's "Export Trace to s1p" (ExportTracetos1p1) is to call
// ExportTraceToS1P once the diagrams' label menus exist.
const std::vector<TouchstoneMenuItem>& TouchstoneExportMenu() {
    using T = ExportTarget;
    // The table is built once, on the first call, and stays unchanged, so the pointers
    // FindTouchstoneMenuItem gives out remain valid.
    static const std::vector<TouchstoneMenuItem> items = [] {
        struct Row {
            std::string_view submenu;
            T target;
            int index;
            std::string_view ri, ma, db;
            std::string_view binary = {}; // the binary item (kind = index + 1)
        };
        // clang-format off
        const Row rows[] = {
            {"Trace/S11", T::DataSpace, 1, "RealImag2", "MagnitudeContPhase1", "dBcontPhase1", "binary2"},
            {"Trace/S21", T::DataSpace, 0, "RealImag3", "MagcPhase1", "dBcontPhase2", "binary3"},
            {"Trace/S12", T::DataSpace, 2, "RealImag8", "MagnitudecontPhase6", "dBcontPhase7", "binary4"},
            {"Trace/S22", T::DataSpace, 3, "RealImag9", "MagnitudecontPhase7", "dBcontPhase8", "binary5"},
            {"Trace/Memory 1", T::DataSpace, 4, "RealImag4", "MagnitudecontPhase2", "dBcontPhase3", "binary6"},
            {"Trace/Memory 2", T::DataSpace, 5, "Real1", "MagnitudecontPhase3", "dBcontPhase4", "binary7"},
            {"Trace/Memory 3", T::DataSpace, 6, "RealImag5", "MagnitudecontPhase4", "dBcontPhase5", "binary8"},
            {"Trace/Memory 4", T::DataSpace, 7, "RealImag6", "MagnitudecontPhase5", "dBcontPhase6", "binary9"},
            {"Trace/Plot1", T::Plot, 0, "RealImag11", "MagnitudecontPhase8", "dBcontPhase9"},
            {"Trace/Plot2", T::Plot, 1, "RealImag12", "MagnitudecontPhase9", "dBcontPhase10"},
            {"Trace/Plot3", T::Plot, 2, "RealImag13", "MagnitudecontPhase10", "dBcontPhase11"},
            {"Trace/Plot4", T::Plot, 3, "RealImag14", "MagnitudecontPhase11", "dBcontPhase12"},
            {"S2P", T::TwoPort, 0, "RealImag7", "MagPhase1", "DBPhase1", "binary1"},
            {"S3P", T::ThreePort, 0, "RealImag10", "MagPhase2", "dBPhase2"},
        };
        // clang-format on
        std::vector<TouchstoneMenuItem> v;
        // A row gives three items, or four when it names a binary one: 14 rows, 9 of them with a
        // binary item, make 51 items.
        for (const Row& r : rows) {
            const bool file = r.target == T::TwoPort || r.target == T::ThreePort;
            // The S11, S12 and S22 submenus spell the middle item without the blank.
            const bool tight =
                r.submenu == "Trace/S11" || r.submenu == "Trace/S12" || r.submenu == "Trace/S22";
            v.push_back({r.submenu, "Real-Imag", r.ri, r.target, r.index, tfRI, ""});
            v.push_back(
                {r.submenu,
                 file ? "Mag-Phase" : (tight ? "Magnitude-cont.Phase" : "Magnitude-cont. Phase"),
                 r.ma, r.target, r.index, tfMA, ""});
            // The shortcut hangs on the exact spelling "DBPhase1", which only the S2P row has;
            // renaming that item would drop the shortcut.
            v.push_back({r.submenu, file ? "dB-Phase" : "dB-cont. Phase", r.db, r.target, r.index,
                         tfDB, r.db == "DBPhase1" ? "Shift+Ctrl+2" : ""});
            // The binary commands count from 1, so S11 with index 1 gets 2. The format is a filler
            // there, as the binary branch of RunTouchstoneMenuItem does not read it.
            if (!r.binary.empty())
                v.push_back({r.submenu, "binary", r.binary,
                             r.target == T::TwoPort ? T::BinaryTwoPort : T::BinaryTrace,
                             r.index + 1, tfRI, ""});
        }
        return v;
    }();
    return items;
}

ExportOutcome RunTouchstoneMenuItem(const TouchstoneMenuItem& item, bool sweepRunning) {
    switch (item.Target) {
    case ExportTarget::DataSpace:
        // The index is a block number and is turned into a value offset here: S12, index 2, starts
        // at 402 with 201 points.
        return WriteS1PFile(item.Index * engine::measurement().NPoints, item.Format);
    case ExportTarget::Plot:
        return WritePlotS1PFile(item.Index, item.Format);
    case ExportTarget::TwoPort:
        return ExportS2P(item.Format, sweepRunning);
    case ExportTarget::ThreePort:
        return ExportS3P(item.Format, sweepRunning);
    case ExportTarget::BinaryTrace:
    case ExportTarget::BinaryTwoPort: {
        // The binary commands run also while a sweep runs.
        const BinWriteStart s = item.Target == ExportTarget::BinaryTrace
                                    ? ExportTraceBinary(item.Index)
                                    : ExportS2PBinary();
        switch (s) {
        case BinWriteStart::Started:
            // For a binary item Written means that its writer was started, not that the file is
            // complete.
            return ExportOutcome::Written;
        case BinWriteStart::Cancelled:
            return ExportOutcome::Cancelled;
        case BinWriteStart::NoData:
            return ExportOutcome::NothingToExport;
        // Both failures end as Failed, and no message is shown at this level.
        case BinWriteStart::FolderMissing:
        case BinWriteStart::RangeError:
            break;
        }
        return ExportOutcome::Failed;
    }
    }
    return ExportOutcome::NothingToExport;
}

const TouchstoneMenuItem* FindTouchstoneMenuItem(std::string_view name) {
    for (const auto& item : TouchstoneExportMenu())
        if (item.Name == name) return &item;
    return nullptr;
}

} // namespace files
