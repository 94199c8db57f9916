#include "core/multiplier_tables.h"

#include "core/debug_log.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "core/text_utils.h"
#include "platform/program_folder.h"
#include "setup/services.h"

#include <fstream>

namespace core {

namespace {

bool FieldValue(const std::string& token, double& x) {
    return ParseKeyFloat(token, x);
}

bool FieldValue(const std::string& token, int32_t& n) {
    int value = 0;
    if (!ParseKeyInteger(token, value)) return false;
    n = value;
    return true;
}

// Takes the next field of line into field. False when the line has no further field, or
// (with bad := the token) when the token is not a number.
template <typename T> bool TakeField(std::string& line, T& field, std::string& bad) {
    std::string token;
    NextToken(line, token);
    if (token.empty()) return false;
    if (FieldValue(token, field)) return true;
    bad = token;
    return false;
}

// Fills row from the fields of one line (a missing field stays 0). False when a field is
// not a number; bad is then that field.
bool ParseTableLine(std::string line, files::TMultiplierRow& row, std::string& bad) {
    if (TakeField(line, row.FreqRatio, bad) && TakeField(line, row.LOMult, bad) &&
        TakeField(line, row.RFMult, bad) && TakeField(line, row.PreMult, bad))
        TakeField(line, row.PreMultIdx, bad);
    return bad.empty();
}

// The built-in default of stored table i, as a table gets it.
files::TMultipliersAy BuiltInCopy(int i) {
    files::TMultipliersAy table;
    const auto builtIn = files::BuiltInDefaultFor(i);
    files::CopyMultTable(table, builtIn, static_cast<int>(builtIn.size()) - 1);
    return table;
}

} // namespace

MultiplierTables& multiplierTables() {
    static MultiplierTables instance;
    return instance;
}

bool ReadMultiplierTableFile(const std::string& fileName, files::TMultipliersAy& table,
                             std::string* error) {
    table.clear();
    const std::string path = platform::ProgramFolder() + fileName;
    if (!FileExistsByOpen(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;

    std::string line;
    int lineNumber = 0;
    while (ReadTextLine(in, line)) {
        ++lineNumber;
        files::TMultiplierRow row;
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
        files::TMultiplierRow end = table.back();
        end.FreqRatio = files::MultTableEndRatio;
        table.push_back(end);
        table.front().FreqRatio = 0.0;
    }
    return true;
}

void LoadMultiplierTables() {
    MultiplierTables& t = multiplierTables();
    if (t.MulTableUpdateMask > 0) {
        const int answer = MessageBox("This software version offers updated clock multiplier "
                                      "tables.\n\rDo you want to update them?",
                                      "Announcement: (will only show once)", mbOKCancel);
        if (answer != mrOk) t.MulTableUpdateMask = 0;
    }

    for (int i = 0; i < files::MultTableCount; ++i) {
        if (t.MulTableUpdateMask & (1 << i)) continue;
        std::string error;
        ReadMultiplierTableFile(files::MultTableFileNames[i], t.DefaultMultipliers[i], &error);
        t.FileRejected[i] = !error.empty();
        if (t.FileRejected[i]) {
            DebugLog(error);
            MessageBox(error, "Warning", mbOK, PromptIcon::Warning);
        }
    }

    for (int i = 0; i < files::MultTableCount; ++i) {
        if (t.DefaultMultipliers[i].empty()) t.DefaultMultipliers[i] = BuiltInCopy(i);
    }

    setup::SelectMultTable();
    t.MulTableUpdateMask = 0;
}

void SaveMultiplierTables() {
    MultiplierTables& t = multiplierTables();
    for (int i = 0; i < files::MultTableCount; ++i) {
        if (t.FileRejected[i]) {
            if (t.DefaultMultipliers[i] == BuiltInCopy(i)) continue;
            t.FileRejected[i] = false; // changed since: the new rows replace the file
        }
        files::SaveMultTable(files::MultTableFileNames[i], t.DefaultMultipliers[i]);
    }
}

} // namespace core
