/*
 * Imports measurement files into the running sweep: the port count and the file name choose a
 * reader, and the values it returns are placed into the data spaces. ImportDataFile is the entry;
 * it hands binary and csv files to ReadBinaryDataFile and ReadForeignCsvFile, Touchstone files to
 * ImportTouchstone and PLI files to ImportPliFile. The last two read the whole file first and
 * touch the measurement only after a good read. The grid has to be taken over before values are
 * placed, because m.NPoints, settled by TakeOverImportGrid, is the block length that
 * SetImportBlock and the buffers work with.
 */
#include "files/data_import.h"

#include "calibration/port_extension_dialog.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/paths_file.h"
#include "core/prompt.h"
#include "core/readout_texts.h"
#include "core/text_utils.h"
#include "display/frequency_axis_dialog.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/binary_files.h"
#include "files/csv_import.h"
#include "files/pli_reader.h"
#include "files/services.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace files {

namespace {

// Not owned here: the object passed to SetImportSweepCommands must outlive every import that uses
// it, or be replaced by nullptr first.
SweepTypeCommands* g_commands = nullptr;

// Without the main window the axis dialog's sweep-type list is set directly.
class AxisSweepTypeCommands : public SweepTypeCommands {
public:
    void linearsweepClick() override { display::ApplySweepTypeItem(0); }
    void logarithmicsweepClick() override { display::ApplySweepTypeItem(1); }
    void listedsweepClick() override { display::ApplySweepTypeItem(2); }
};

} // namespace

// The choice is made anew on each call, so a pointer set or cleared later takes effect at the next
// import. The fallback object is static because a reference to it is returned.
SweepTypeCommands& ImportSweepCommands() {
    static AxisSweepTypeCommands axis;
    return g_commands ? *g_commands : axis;
}

namespace {

SweepTypeCommands& Commands() {
    return ImportSweepCommands();
}

// name ends with ext, and ext stands there first ("a.v1b.s1p" is no binary file).
bool EndsWithFirst(const std::string& lower, const std::string& ext) {
    // find gives the first occurrence, so a doubled extension fails as well: in "a.csv.csv" it
    // stands at 1, and 1 + 4 is 5, not the length 9. The npos test keeps a missing extension out
    // of the sum.
    const size_t at = lower.find(ext);
    return at != std::string::npos && at + ext.size() == lower.size();
}

std::string FolderOf(const std::string& mask) {
    const size_t slash = mask.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
}

// Returns the stored path itself, not a copy, so that ImportDataFile can write the new mask back
// through it. Any count other than 1 and 2 gets the three-port path, so the caller checks the
// range first.
std::string& MaskOf(int nPorts) {
    core::TPaths& p = core::paths();
    return nPorts == 1 ? p.S1PDir : nPorts == 2 ? p.S2PDir : p.S3PDir;
}

// ok tells a file that cannot be opened from an empty one, since both return an empty string.
// Binary mode keeps the line ends as they stand in the file.
std::string ReadBytes(const std::string& fileName, bool& ok) {
    std::ifstream in(core::SlashPath(fileName), std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ShowStatus(const std::string& text) {
    engine::ShowSweepStatus(text);
}

// A reader of the dispatch; a failure shows failText and the part at fault.
bool ReadImportedFile(bool (*reader)(int, const std::string&, std::string&), int target,
                      const std::string& fileName, const char* failText) {
    std::string error;
    if (reader(target, fileName, error)) return true;
    if (core::debugLog().DebugLevel >= 0)
        core::DebugLog("Import refused: " + fileName + ": " + error);
    ShowStatus(error.empty() ? std::string(failText) : std::string(failText) + " (" + error + ")");
    return false;
}

bool ImportTouchstone(int nPorts, int target, const std::string& fileName) {
    // Only two-port imports use the information text; this replaces the "File not found" text that
    // ImportDataFile put there beforehand.
    if (nPorts == 2) ImportInfoText() = "reading " + fileName;
    const TouchstoneRead r = ReadTouchstoneFile(fileName, nPorts, engine::MaxPointsForDevice());
    // A file that was not found ends here without a message box; the other failures below show
    // one.
    if (r.Failure == TouchstoneFailure::FileNotFound) return false;
    if (!r.ok()) {
        if (core::debugLog().DebugLevel >= 0)
            core::DebugLog("Import refused: " + fileName + " line " + std::to_string(r.FailLine) +
                           ": " + r.Reason);
        std::string text = r.Message;
        // Only for these two kinds of failure is the file name put in front of the reader's
        // message.
        if (r.Failure == TouchstoneFailure::Unreadable || r.Failure == TouchstoneFailure::NoData)
            text = "File " + fileName + ":\r\n" + text;
        core::MessageBox(text, r.Caption, core::mbOK);
        return false;
    }
    return PlaceTouchstoneImport(r, target);
}

} // namespace

std::string& ImportInfoText() {
    static std::string text;
    return text;
}

// Works in two ways. Without the axis dialog the range is written straight into the measurement,
// scaled to hertz; with it, the values go through the dialog's fields and their handlers. In both
// cases the point count is settled first.
void TakeOverImportGrid(int n, int unitExp, double first, double last, bool onePortOrder) {
    SetNPointsEdit(n);
    engine::MeasurementData& m = engine::measurement();
    // Tested after the points edit was set, so SetNumberOfPoints runs only when m.NPoints still
    // differs from n.
    if (m.NPoints != n) engine::SetNumberOfPoints(n);
    display::TFormAx* ax = display::FormAx();
    if (!ax) {
        // first and last are in the file's unit while FStart and FStop are in hertz: 1.5 with a
        // factor of 1e6 becomes 1500000.
        const double f = core::UnitFactor[static_cast<size_t>(unitExp)];
        engine::sweepGrid().fUnit = unitExp;
        m.FStart = first * f;
        m.FStop = last * f;
        engine::UpdateSweepFrequencies();
        return;
    }
    {
        // With the signals blocked, changing the index does not set off the combo box's handlers.
        // ComboFUChange is called by hand below, at the point in the order that each branch needs.
        const QSignalBlocker block(ax->ComboFU);
        ax->ComboFU->setCurrentIndex(unitExp);
    }
    const QString firstText = QString::fromStdString(core::FloatToStr(first));
    const QString lastText = QString::fromStdString(core::FloatToStr(last));
    // In the one-port order fUnit is set before the edits, so that anything reacting to the new
    // texts already finds the file's unit, and the combo handler runs last. In the other order
    // that handler runs first and the edits come after it.
    if (onePortOrder) {
        engine::sweepGrid().fUnit = unitExp;
        ax->EditL->setText(firstText);
        ax->EditR->setText(lastText);
        ax->ComboFUChange();
    } else {
        ax->ComboFUChange();
        ax->EditL->setText(firstText);
        ax->EditR->setText(lastText);
    }
}

// Blocks lie one after another, each m.NPoints long whatever n is: with 201 points, block 2 begins
// at index 402. A call made before the new point count is in force would therefore write to the
// wrong place.
void SetImportBlock(int block, int n, const core::TComplex* values, size_t stride) {
    engine::MeasurementData& m = engine::measurement();
    const size_t need = static_cast<size_t>(block + 1) * static_cast<size_t>(m.NPoints);
    if (m.DataSpaces.size() < need) m.DataSpaces.resize(need);
    for (int i = 0; i < n; ++i)
        m.DataSpaces[static_cast<size_t>(block * m.NPoints + i)] =
            values[static_cast<size_t>(i) * stride];
}

void SetImportSweepCommands(SweepTypeCommands* commands) {
    g_commands = commands;
}

std::string ImportSuccessText(int n) {
    return "Import successful, " + std::to_string(n) + " data points read";
}

ImportFileKind ImportKindOf(int nPorts, const std::string& fileName) {
    // Only the lower-cased copy is compared, so "A.S2P" and "a.s2p" are treated alike.
    const std::string lower = core::LowerCase(fileName);
    switch (nPorts) {
    case 1:
        if (EndsWithFirst(lower, ".v1b")) return ImportFileKind::Binary;
        if (EndsWithFirst(lower, ".csv")) return ImportFileKind::Csv;
        return ImportFileKind::Touchstone;
    case 2: {
        if (EndsWithFirst(lower, ".v2b")) return ImportFileKind::Binary;
        // Here the last dot decides, so "a.s2p.s2p" is still Touchstone. The npos test has to come
        // before substr, which throws for a position past the end. For two ports every remaining
        // name, also one without an extension, goes to the PLI reader, whose header check then
        // accepts or refuses it.
        const size_t slash = lower.find_last_of("/\\");
        const size_t dot = lower.rfind('.');
        const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        if (hasExt && lower.substr(dot) == ".s2p") return ImportFileKind::Touchstone;
        return ImportFileKind::Pli;
    }
    case 3:
        return ImportFileKind::Touchstone;
    default:
        return ImportFileKind::None;
    }
}

std::string ImportDialogFilter(int nPorts) {
    switch (nPorts) {
    // Label and pattern alternate, parted by "|". The two-port list ends with "all files" because
    // PLI files have no pattern of their own and could not be picked otherwise.
    case 1:
        return "Touchstone files (*.s1p)|*.s1p|ZELK binary files (*.v1b)|*.v1b|"
               "QUCS, Exeter files (*.csv)|*.csv";
    case 2:
        return "Touchstone files (*.s2p)|*.s2p|ZELK binary files (*.v2b)|*.v2b|all files|*.*";
    default:
        return "Touchstone files (*.s3p)|*.s3p";
    }
}

std::string ImportDialogExt(int nPorts) {
    return nPorts == 1 ? "*.s1p" : nPorts == 2 ? "*.s2p" : "*.s3p";
}

bool PlaceTouchstoneImport(const TouchstoneRead& r, int target) {
    engine::MeasurementData& m = engine::measurement();
    const int ports = r.Ports;
    // The plot codes count for one-port reads only; with two or three ports, -23 is refused by the
    // next line. These checks stand before the first change, so a refused target or an empty read
    // leaves the program as it was.
    const bool plot = ports == 1 && target <= -23 && target >= -26;
    if (!plot && (target < 0 || target > 7)) return false;
    if (r.PointCount < 1) return false;
    // 1. The list-type line's sweep type (a change clears all but the plot data spaces).
    if (!plot) ApplyListTypeLine(r.ListTypeKnown, r.ListType, Commands());
    // 2. The grid decision, for every Touchstone import.
    ApplySweepTypeDecision(
        DecideSweepType(r.Grid, r.ListTypeKnown, r.ListType, r.Header.UnitExp, r.LastFreq),
        Commands());
    // Both flags go down before the buffers are rewritten, and only the one matching the port
    // count is raised again at the end. A one-port import leaves them alone.
    if (ports > 1) m.S2PBufferValid = m.S3PBufferValid = false;
    // 3. A plot data space keeps the file's own frequencies.
    if (plot) {
        // Plot codes run downwards: -23 gives 0 and -26 gives 3.
        const int k = -23 - target;
        m.PlotSweepType[static_cast<size_t>(k)] = r.ListType;
        engine::TMemArray& p = m.PlotSpaces[static_cast<size_t>(k)];
        p.resize(static_cast<size_t>(r.PointCount));
        // Each plot point carries its own frequency in hertz beside S11, since the sweep's grid is
        // not changed to match the file. InterpolateMemory has to follow once the points are
        // complete.
        for (int i = 0; i < r.PointCount; ++i)
            p[static_cast<size_t>(i)] = {r.FreqHz[static_cast<size_t>(i)], r.S(i, 1, 1)};
        engine::InterpolateMemory(k);
        core::mainWindow().RedrawRequest = true;
        return true;
    }
    // 4. The file's grid becomes the sweep's.
    TakeOverImportGrid(r.PointCount, r.Header.UnitExp, r.FirstFreq, r.LastFreq, ports == 1);
    // 5. Placement.
    const int N = m.NPoints;
    // N is read after the takeover and need not equal the file's count. With N = 201 and 101
    // records, points 101 to 200 keep the default value; with fewer points than records, the
    // surplus records are dropped.
    const int n = std::min(N, r.PointCount);
    const auto sz = static_cast<size_t>(N);
    if (ports == 1) {
        core::TComplexArray v(sz);
        for (int i = 0; i < n; ++i)
            v[static_cast<size_t>(i)] = r.S(i, 1, 1);
        SetImportBlock(target, N, v.data());
        // Targets 4 to 7 are memories and have no counterpart in CalibratedS.
        if (target < 4) m.CalibratedS[static_cast<size_t>(target)] = v;
        core::mainWindow().RedrawRequest = true;
        return true;
    }
    if (ports == 2) {
        // CalibratedS: 0 S21, 1 S11, 2 S12, 3 S22.
        static constexpr int kRow[4] = {2, 1, 1, 2}, kCol[4] = {1, 1, 2, 2};
        for (size_t s = 0; s < 4; ++s) {
            m.CalibratedS[s].assign(sz, core::TComplex{});
            for (int i = 0; i < n; ++i)
                m.CalibratedS[s][static_cast<size_t>(i)] = r.S(i, kRow[s], kCol[s]);
        }
        // Each buffer holds two parameters, N points apiece: forward S21 then S11, reverse S12
        // then S22. This is the order of data-space blocks 0 to 3, so each buffer is copied across
        // in one piece.
        m.S2PBufferFwd.assign(2 * sz, core::TComplex{});
        m.S2PBufferRev.assign(2 * sz, core::TComplex{});
        std::copy(m.CalibratedS[0].begin(), m.CalibratedS[0].end(), m.S2PBufferFwd.begin());
        std::copy(m.CalibratedS[1].begin(), m.CalibratedS[1].end(), m.S2PBufferFwd.begin() + N);
        std::copy(m.CalibratedS[2].begin(), m.CalibratedS[2].end(), m.S2PBufferRev.begin());
        std::copy(m.CalibratedS[3].begin(), m.CalibratedS[3].end(), m.S2PBufferRev.begin() + N);
        SetImportBlock(0, 2 * N, m.S2PBufferFwd.data());
        SetImportBlock(2, 2 * N, m.S2PBufferRev.data());
        m.S2PBufferValid = true;
    } else {
        // Nine values per point, row by row: k = 5 gives row 5 / 3 + 1 = 2 and column 5 % 3 + 1 =
        // 3, so S23. A start offset of k with a stride of 9 then picks one parameter across all
        // points, as the calls below do; blocks 14 to 22 receive the full matrix in the same
        // order.
        core::TComplexArray v(9 * sz);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 9; ++k)
                v[static_cast<size_t>(9 * i + k)] = r.S(i, k / 3 + 1, k % 3 + 1);
        SetImportBlock(1, N, v.data(), 9);     // S11
        SetImportBlock(0, N, v.data() + 3, 9); // S21
        SetImportBlock(2, N, v.data() + 1, 9); // S12
        SetImportBlock(3, N, v.data() + 4, 9); // S22
        for (int k = 0; k < 9; ++k)
            SetImportBlock(14 + k, N, v.data() + k, 9);
        m.S3PBufferValid = true;
    }
    ShowStatus(ImportSuccessText(N));
    core::mainWindow().RedrawRequest = true;
    return true;
}

bool ImportPliFile(const std::string& fileName) {
    bool opened = false;
    const std::string bytes = ReadBytes(fileName, opened);
    std::string text;
    // A file that cannot be opened and one whose header is refused get the same message; the first
    // test keeps ReadPLIHeader from running on a file that was not read.
    if (!opened || !ReadPLIHeader(bytes, text)) {
        ShowStatus("Error: " + fileName + " does not contain 2 port data!");
        return false;
    }
    ImportInfoText() = text;
    const PliRead r = ReadPLIData(bytes, engine::MaxPointsForDevice());
    // Replaces the header's text with the one from the data read, also when that read failed.
    ImportInfoText() = r.InfoText;
    if (!r.Ok) {
        if (core::debugLog().DebugLevel >= 0)
            core::DebugLog("PLI file refused: " + fileName + ": " + r.Error);
        ShowStatus("Error: " + fileName + " does not contain 2 port data!");
        return false;
    }
    TakeOverImportGrid(r.N, 2, r.FirstFreq, r.LastFreq, false);
    engine::MeasurementData& m = engine::measurement();
    const int N = m.NPoints;
    const int n = std::min(N, r.N);
    const auto sz = static_cast<size_t>(N);
    m.S2PBufferFwd.assign(2 * sz, core::TComplex{});
    m.S2PBufferRev.assign(2 * sz, core::TComplex{});
    for (size_t s = 0; s < 4; ++s)
        m.CalibratedS[s].assign(sz, core::TComplex{});
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        // Source and target are split at different places: the second parameter starts at r.N in
        // the read's arrays but at N in the buffers. Using one offset for both would mix the
        // parameters whenever the counts differ.
        const auto rn = static_cast<size_t>(r.N);
        m.S2PBufferFwd[k] = m.CalibratedS[0][k] = r.Fwd[k];
        m.S2PBufferFwd[sz + k] = m.CalibratedS[1][k] = r.Fwd[rn + k];
        m.S2PBufferRev[k] = m.CalibratedS[2][k] = r.Rev[k];
        m.S2PBufferRev[sz + k] = m.CalibratedS[3][k] = r.Rev[rn + k];
    }
    SetImportBlock(0, 2 * N, m.S2PBufferFwd.data());
    SetImportBlock(2, 2 * N, m.S2PBufferRev.data());
    ShowStatus(ImportSuccessText(N));
    // Raised last, when both buffers and the data spaces are filled.
    m.S2PBufferValid = true;
    core::mainWindow().RedrawRequest = true;
    return true;
}

bool ImportDataFile(int nPorts, int target, const std::string& fileName) {
    if (nPorts < 1 || nPorts > 3) return false;
    // 1. A data-space target leaves zoom mode.
    if (target >= 0) {
        // This happens before a file is chosen, so cancelling the dialog does not bring back the
        // port extension or the zoom.
        calibration::SwitchPortExtensions(false);
        if (core::mainWindow().InZoom)
            if (engine::SweepWindow* w = engine::sweepGrid().Window) w->LeaveZoomMode();
    }
    // 2.
    if (nPorts == 2) ImportInfoText() = "Error: File not found!";
    // 3. The file: the open dialog of the port count, or the given name.
    std::string name = fileName;
    if (name.empty()) {
        // A reference into the stored paths: the mask made from the chosen name below is what the
        // next dialog opens with. Cancelling returns before that and keeps the old mask.
        std::string& mask = MaskOf(nPorts);
        core::FileRequest req;
        req.filter = ImportDialogFilter(nPorts);
        req.defaultExt = ImportDialogExt(nPorts);
        req.initialDir = FolderOf(mask);
        req.fileName = mask;
        req.mustExist = true;
        if (!core::prompt().openFile(req, name)) return false;
        mask = core::MakeFileMask(name);
    }
    if (name.empty()) return false;
    const bool plot = target < 0;
    switch (ImportKindOf(nPorts, name)) {
    case ImportFileKind::Binary:
        if (plot) {
            ShowStatus("binary-import to Plot fields not implemented!");
            return false;
        }
        return ReadImportedFile(ReadBinaryDataFile, target, name, "binary file load error!");
    case ImportFileKind::Csv:
        if (plot) {
            ShowStatus("csv-import to Plot fields not implemented!");
            return false;
        }
        return ReadImportedFile(ReadForeignCsvFile, target, name, "csv file load error!");
    case ImportFileKind::Pli:
        return ImportPliFile(name);
    case ImportFileKind::Touchstone:
        // Two- and three-port files fill fixed blocks, so their target is replaced by 0, which
        // passes the range check in PlaceTouchstoneImport.
        return ImportTouchstone(nPorts, nPorts == 1 ? target : 0, name);
    case ImportFileKind::None:
        break;
    }
    return false;
}

} // namespace files
