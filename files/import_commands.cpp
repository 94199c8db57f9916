/*
 * Holds the entries of the import menu and of the menu for a dropped file as constant tables, and
 * turns a chosen entry into an import. The handlers pass an entry's port count and target number
 * to ImportDataFile, or show a status message where there is no file import to run. Targets 0 to 3
 * are the S-parameters, 4 to 7 the memories and -23 to -26 the plots.
 */
#include "files/import_commands.h"

#include "engine/sweep_grid.h"
#include "files/services.h"

#include <array>

namespace files {

namespace {

constexpr std::string_view kS1p = "s&1p";
constexpr std::string_view kS3p = "s&3p";

// The last two numbers are the port count and the target. With a port count of 0,
// RunImportMenuItem uses the target just to pick its message. A changed number of rows needs a
// changed array size.
constexpr std::array<ImportMenuItem, 16> kImportMenu{{
    {kS1p, "Imports1p", "toS211", "to S21", "", 1, 0},
    {kS1p, "Imports1p", "toS111", "to S11", "", 1, 1},
    {kS1p, "Imports1p", "toS121", "to S12", "", 1, 2},
    {kS1p, "Imports1p", "toS221", "to S22", "", 1, 3},
    {kS1p, "Imports1p", "toMemory11", "to Memory &1", "", 1, 4},
    {kS1p, "Imports1p", "toMemory21", "to Memory &2", "", 1, 5},
    {kS1p, "Imports1p", "toMemory31", "to Memory &3", "", 1, 6},
    {kS1p, "Imports1p", "toMemory41", "to Memory &4", "", 1, 7},
    {kS1p, "Imports1p", "toPlot11", "to Plot 1", "", 1, -23},
    {kS1p, "Imports1p", "toPlot21", "to Plot 2", "", 1, -24},
    {kS1p, "Imports1p", "toPlot31", "to Plot 3", "", 1, -25},
    {kS1p, "Imports1p", "toPlot41", "to Plot 4", "", 1, -26},
    {"", "", "Imports2p1", "s&2p", "Ctrl+2", 2, 0},
    {kS3p, "s3p2", "s3p1", "from s&3p File", "", 3, 0},
    {kS3p, "s3p2", "from3s2pFiles1", "from 3 s&2p Files", "", 0, 0},
    {"", "", "ImportTool1", "Any ASCII Import", "", 0, 1},
}};

// The status ends begin with a blank because they follow the closing quote of the file name.
constexpr std::array<DropMenuItem, 8> kDropMenu{{
    {"N11", "S21", " loaded to S21.", 0},
    {"N21", "S11", " loaded to S11.", 1},
    {"S123", "S12", " loaded to S12.", 2},
    {"S223", "S22", " loaded to S22.", 3},
    {"N31", "Mem 1", " loaded to Memory 1.", 4},
    {"N41", "Mem 2", " loaded to Memory 2.", 5},
    {"N51", "Mem 3", " loaded to Memory 3.", 6},
    {"N61", "Mem 4", " loaded to Memory 4.", 7},
}};

} // namespace

std::span<const ImportMenuItem> ImportDataMenu() {
    return kImportMenu;
}

std::span<const DropMenuItem> DropMenu() {
    return kDropMenu;
}

void RunImportMenuItem(const ImportMenuItem& item) {
    if (item.NPorts > 0) {
        ImportDataFile(item.NPorts, item.Target, "");
        return;
    }
    // pending: the combine tool (from3s2pFiles1) and the ASCII import tool (ImportTool1) open
    // their windows here once they exist.
    engine::ShowSweepStatus(item.Target == 0 ? "The s2p combine tool is not available."
                                             : "The ASCII import tool is not available.");
}

void RunDropMenuItem(const DropMenuItem& item, const std::string& droppedName) {
    // Shown before the import, so a message from the import itself is not overwritten. Dropping
    // a.s1p on target 4 gives: File "a.s1p" loaded to Memory 1.
    engine::ShowSweepStatus("   File \"" + droppedName + "\"" + std::string(item.StatusEnd));
    ImportDataFile(1, item.Target, droppedName);
}

// Plots arrive here as positive numbers and are negated to match the table: 23 becomes -23, Plot
// 1. Negative values, 8 to 22 and anything above 26 are refused.
void Imports1p1Click(int traceType) {
    if (traceType >= 0 && traceType <= 7)
        ImportDataFile(1, traceType, "");
    else if (traceType >= 23 && traceType <= 26)
        ImportDataFile(1, -traceType, "");
    else
        engine::ShowSweepStatus("Error: Not allowed to load this data space from file!");
}

} // namespace files
