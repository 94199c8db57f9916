/*
 * Fills the four stored tables from their text files at load and writes them back at save, with
 * one shared state object between the two. Reading takes each line apart field by field; a table
 * still empty after the reading loop gets its built-in rows. A file rejected for a bad field is
 * remembered, so that the save can leave it alone. Loading has to come before saving, since the
 * save writes whatever the shared tables hold.
 */
#include "files/multiplier_table_files.h"

#include "core/debug_log.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "core/text_utils.h"
#include "platform/program_folder.h"
#include "setup/services.h"

#include <fstream>

namespace files {

namespace {

bool FieldValue(const std::string& token, double& x) {
    return core::ParseKeyFloat(token, x);
}

bool FieldValue(const std::string& token, int32_t& n) {
    int value = 0;
    if (!core::ParseKeyInteger(token, value)) return false;
    n = value;
    return true;
}

// Takes the next field of line into field. False when the line has no further field, or
// (with bad := the token) when the token is not a number.
template <typename T> bool TakeField(std::string& line, T& field, std::string& bad) {
    std::string token;
    core::NextToken(line, token);
    if (token.empty()) return false;
    if (FieldValue(token, field)) return true;
    bad = token;
    return false;
}

// Fills row from the fields of one line (a missing field stays 0). False when a field is
// not a number; bad is then that field.
bool ParseTableLine(std::string line, TMultiplierRow& row, std::string& bad) {
    // The chain stops at the first missing or bad field and the rest of row keeps its zeros: "3
    // 20" gives FreqRatio 3, LOMult 20 and zeros after. Only bad tells the two cases apart, so it
    // must come in empty.
    if (TakeField(line, row.FreqRatio, bad) && TakeField(line, row.LOMult, bad) &&
        TakeField(line, row.RFMult, bad) && TakeField(line, row.PreMult, bad))
        TakeField(line, row.PreMultIdx, bad);
    return bad.empty();
}

// The built-in default of stored table i, as a table gets it.
TMultipliersAy BuiltInCopy(int i) {
    TMultipliersAy table;
    const auto builtIn = BuiltInDefaultFor(i);
    // CopyMultTable takes an inclusive last index, hence the minus one: 13 built-in rows give 12.
    CopyMultTable(table, builtIn, static_cast<int>(builtIn.size()) - 1);
    return table;
}

} // namespace

MultiplierTables& multiplierTables() {
    static MultiplierTables instance;
    return instance;
}

bool ReadMultiplierTableFile(const std::string& fileName, TMultipliersAy& table,
                             std::string* error) {
    // Cleared first, so a file that is missing or can't be opened gives False with an empty table
    // and *error untouched; LoadMultiplierTables tells this from a bad field by the empty text.
    table.clear();
    const std::string path = platform::ProgramFolder() + fileName;
    if (!core::FileExistsByOpen(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;

    std::string line;
    int lineNumber = 0;
    while (core::ReadTextLine(in, line)) {
        ++lineNumber;
        TMultiplierRow row;
        std::string bad;
        if (!ParseTableLine(line, row, bad)) {
            table.clear();
            if (error) {
                *error = "The clock multiplier table file " + fileName + " holds \"" + bad +
                         "\" in line " + std::to_string(lineNumber) +
                         ", which is not a number. The file was ignored and the built-in "
                         "table is used; the file is left as it is.";
            }
            return false;
        }
        table.push_back(row);
    }

    if (table.size() < 2) {
        table.clear();
    } else {
        // Ratios 0.5, 3 and 16 in the file become 0, 3, 16 and 1e99, so the rows cover every ratio
        // from 0 up to the closing entry.
        TMultiplierRow end = table.back();
        end.FreqRatio = MultTableEndRatio;
        table.push_back(end);
        table.front().FreqRatio = 0.0;
    }
    return true;
}

void LoadMultiplierTables() {
    MultiplierTables& t = multiplierTables();
    if (t.MulTableUpdateMask > 0) {
        const int answer =
            core::MessageBox("This software version offers updated clock multiplier "
                             "tables.\n\rDo you want to update them?",
                             "Announcement: (will only show once)", core::mbOKCancel);
        if (answer != core::mrOk) t.MulTableUpdateMask = 0;
    }

    for (int i = 0; i < MultTableCount; ++i) {
        // A mask of 5 skips files 0 and 2; if their tables are empty, the next loop fills them
        // from the built-in rows.
        if (t.MulTableUpdateMask & (1 << i)) continue;
        std::string error;
        ReadMultiplierTableFile(MultTableFileNames[i], t.DefaultMultipliers[i], &error);
        t.FileRejected[i] = !error.empty();
        if (t.FileRejected[i]) {
            core::DebugLog(error);
            core::MessageBox(error, "Warning", core::mbOK, core::PromptIcon::Warning);
        }
    }

    for (int i = 0; i < MultTableCount; ++i) {
        if (t.DefaultMultipliers[i].empty()) t.DefaultMultipliers[i] = BuiltInCopy(i);
    }

    // Selecting comes after the fill loop, when no table is empty any more.
    setup::SelectMultTable();
    t.MulTableUpdateMask = 0;
}

void SaveMultiplierTables() {
    MultiplierTables& t = multiplierTables();
    for (int i = 0; i < MultTableCount; ++i) {
        if (t.FileRejected[i]) {
            // The comparison includes PreMultIdx, which BuiltInCopy computes just as the load did,
            // so an untouched table matches exactly.
            if (t.DefaultMultipliers[i] == BuiltInCopy(i)) continue;
            t.FileRejected[i] = false; // changed since: the new rows replace the file
        }
        SaveMultTable(MultTableFileNames[i], t.DefaultMultipliers[i]);
    }
}

} // namespace files
