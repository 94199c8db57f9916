/*
 * Turns a calibration kit into the text of a kit file and back, and applies what was read to a
 * kit. Writing builds the whole text in memory before the file is replaced. Reading fills a record
 * of optionals, where an empty one means missing or unusable, and ApplyKitFileValues copies just
 * the filled ones, apart from the comment and the LLC list, which it takes over as they are.
 * Writer, reader and the browser's short summary share the key spellings, so a key changed in one
 * place must change in the others.
 */
#include "calibration/kit_file.h"

#include <algorithm>
#include <cmath>

#include "core/settings_file.h"
#include "core/text_utils.h"

namespace calibration {

namespace {

// The key as it stands in the file, with its equals sign: "LLC_C" and 0 give "LLC_C0=".
std::string Indexed(const char* key, size_t index) {
    return key + std::to_string(index) + "=";
}

// The integer of key when found and valid and within [low, high].
std::optional<int> ReadRange(core::SettingsReader& f, const std::string& key, int low, int high) {
    // Both bounds are included. A CalStandardModel of 3 against 0..2 counts as not found, so the
    // kit keeps its own model.
    int n = 0;
    if (!core::ReadKeyInteger(f, key, n) || n < low || n > high) return std::nullopt;
    return n;
}

std::optional<int> ReadInteger(core::SettingsReader& f, const std::string& key) {
    int n = 0;
    if (!core::ReadKeyInteger(f, key, n)) return std::nullopt;
    return n;
}

std::optional<double> ReadReal(core::SettingsReader& f, const std::string& key) {
    double x = 0;
    // NaN and infinity count as not found, so no kit value can become non-finite through a file.
    if (!core::ReadKeyFloat(f, key, x) || !std::isfinite(x)) return std::nullopt;
    return x;
}

// Texts of older files may carry single-byte "µ", "·" and "°".
std::optional<std::string> ReadText(core::SettingsReader& f, const std::string& key) {
    std::string s;
    if (!core::ReadKeyString(f, key, s)) return std::nullopt;
    return core::AcceptLegacyText(s);
}

} // namespace

// The velocity factor is no part of CalKit and comes separately, yet it is stored among the kit's
// values.
std::string KitFileText(const CalKit& k, double velocityFactor) {
    core::SettingsWriter w("");
    w.text("CalStdComment=", k.CalStdComment);
    w.integer("CalType=", 0);
    w.integer("CalStandardModel=", k.CalStandardModel);
    w.plainReal("CVF=", velocityFactor);
    w.plainReal("DelayOpen=", k.DelayOpen);
    w.plainReal("DelayShort=", k.DelayShort);
    w.plainReal("R_Load=", k.R_Load);
    w.plainReal("C_Load=", k.C_Load);
    w.plainReal("CalDelThru=", k.CalDelThru);
    w.plainReal("CalTThru=", k.CalTThru);
    // The keys of open, short and load count from 1 while the arrays count from 0:
    // CalExtModelType[0] is written as "CalExtModelType1=". The LLC keys further down count from
    // 0.
    for (size_t i = 0; i < 3; ++i) {
        w.integer(Indexed("CalExtModelType", i + 1), k.CalExtModelType[i]);
        w.text(Indexed("CalExtModelExpr", i + 1), k.CalExtModelExpr[i]);
        w.plainReal(Indexed("CalExtModelDelay", i + 1), k.CalExtModelDelay[i]);
    }
    w.text("CalExtModelThruTrans=", k.CalExtModelThruTrans);
    w.text("CalExtModelThruRef=", k.CalExtModelThruRef);
    // The thru's delay shares the array with the delays of the three standards but has a key
    // without a number.
    w.plainReal("CalExtModelDelayThru=", k.CalExtModelDelay[kThruDelayIndex]);
    for (size_t j = 0; j < k.LLCStandards.size(); ++j) {
        const T_LLC_Pars& s = k.LLCStandards[j];
        w.text(Indexed("LLC_name", j), s.Name);
        w.text(Indexed("LLC_ESR", j), s.ESR_Expr);
        w.plainReal(Indexed("LLC_C", j), s.C);
        w.plainReal(Indexed("LLC_CM", j), s.CM);
        w.plainReal(Indexed("LLC_del", j), s.delay);
        w.boolean(Indexed("LLC_on", j), s.on);
    }
    return w.content();
}

void WriteKitFile(const std::string& fileName, const CalKit& k, double velocityFactor) {
    core::ReplaceFileContent(fileName, KitFileText(k, velocityFactor));
}

// Asks for the keys in the order KitFileText writes them; keep both in step when a key is added.
KitFileValues ReadKitFileValues(core::SettingsReader& f) {
    KitFileValues v;
    if (std::optional<std::string> c = ReadText(f, "CalStdComment=")) v.Comment = *c;
    ReadInteger(f, "CalType="); // always 0; read for the search position only
    v.CalStandardModel = ReadRange(f, "CalStandardModel=", 0, 2);
    v.VelocityFactor = ReadReal(f, "CVF=");
    v.DelayOpen = ReadReal(f, "DelayOpen=");
    v.DelayShort = ReadReal(f, "DelayShort=");
    v.R_Load = ReadReal(f, "R_Load=");
    v.C_Load = ReadReal(f, "C_Load=");
    v.CalDelThru = ReadReal(f, "CalDelThru=");
    v.CalTThru = ReadReal(f, "CalTThru=");
    // A break leaves the parts already read in place. If the second expression is missing,
    // Standards[1] has a type but neither expression nor delay, Standards[2] is empty, and
    // complete() is false for both.
    for (size_t i = 0; i < v.Standards.size(); ++i) {
        KitFileStandard& s = v.Standards[i];
        s.Type = ReadRange(f, Indexed("CalExtModelType", i + 1), 0, 2);
        if (!s.Type) break;
        s.Expr = ReadText(f, Indexed("CalExtModelExpr", i + 1));
        if (!s.Expr) break;
        s.Delay = ReadReal(f, Indexed("CalExtModelDelay", i + 1));
        if (!s.Delay) break;
    }
    v.ThruTrans = ReadText(f, "CalExtModelThruTrans=");
    v.ThruRef = ReadText(f, "CalExtModelThruRef=");
    v.ThruDelay = ReadReal(f, "CalExtModelDelayThru=");
    // The name decides whether a standard exists, so a gap ends the list: with LLC_name0 and
    // LLC_name2 but no LLC_name1, one standard is read.
    for (size_t j = 0; j < kKitFileMaxLLCStandards; ++j) {
        std::optional<std::string> name = ReadText(f, Indexed("LLC_name", j));
        if (!name) break;
        // Starts from the defaults of T_LLC_Pars, which stay for each value that is missing or
        // unreadable.
        T_LLC_Pars s;
        s.Name = *name;
        if (std::optional<std::string> esr = ReadText(f, Indexed("LLC_ESR", j))) s.ESR_Expr = *esr;
        if (std::optional<double> c = ReadReal(f, Indexed("LLC_C", j))) s.C = *c;
        if (std::optional<double> cm = ReadReal(f, Indexed("LLC_CM", j))) s.CM = *cm;
        if (std::optional<double> d = ReadReal(f, Indexed("LLC_del", j))) s.delay = *d;
        // 1 switches the standard on; another integer switches it off.
        if (std::optional<int> on = ReadInteger(f, Indexed("LLC_on", j))) s.on = *on == 1;
        v.LLCStandards.push_back(std::move(s));
    }
    return v;
}

// A file that opens but holds none of the keys still gives a record, not an empty result. Applying
// that record clears the kit's comment and LLC list and leaves the rest alone.
std::optional<KitFileValues> ReadKitFile(const std::string& fileName) {
    core::SettingsReader f;
    if (!core::OpenTextForRead(f, fileName)) return std::nullopt;
    KitFileValues v = ReadKitFileValues(f);
    f.close();
    return v;
}

void ApplyKitFileValues(const KitFileValues& v, CalKit& k, double& velocityFactor) {
    k.CalStdComment = v.Comment;
    if (v.CalStandardModel) {
        k.CalStandardModel = *v.CalStandardModel;
        // IdealStandards follows the model and must change with it: model 1 sets it, 0 and 2 clear
        // it.
        k.IdealStandards = k.CalStandardModel == 1;
    }
    if (v.VelocityFactor) velocityFactor = *v.VelocityFactor;
    if (v.DelayOpen) k.DelayOpen = *v.DelayOpen;
    if (v.DelayShort) k.DelayShort = *v.DelayShort;
    if (v.R_Load) k.R_Load = *v.R_Load;
    if (v.C_Load) k.C_Load = *v.C_Load;
    if (v.CalDelThru) k.CalDelThru = *v.CalDelThru;
    // Keeps the factor above zero: a stored 0 or -5e-12 arrives as 1e-20.
    if (v.CalTThru) k.CalTThru = std::max(*v.CalTThru, 1e-20);
    // Type, expression and delay are set one by one, without asking complete(), so a partly read
    // standard changes the parts it has.
    for (size_t i = 0; i < v.Standards.size(); ++i) {
        const KitFileStandard& s = v.Standards[i];
        if (s.Type) k.CalExtModelType[i] = *s.Type;
        if (s.Expr) k.CalExtModelExpr[i] = *s.Expr;
        if (s.Delay) k.CalExtModelDelay[i] = *s.Delay;
    }
    if (v.ThruTrans) k.CalExtModelThruTrans = *v.ThruTrans;
    if (v.ThruRef) k.CalExtModelThruRef = *v.ThruRef;
    if (v.ThruDelay) k.CalExtModelDelay[kThruDelayIndex] = *v.ThruDelay;
    // Replaces the whole list; standards the kit had before do not survive, even when the file has
    // none.
    k.LLCStandards = v.LLCStandards;
}

} // namespace calibration

namespace calibration {

// Swaps the file's model numbers 0 and 1 into the selector's order: file 0 gives index 1, file 1
// gives 0, and 2 stays 2. The number is not range-checked here, so a 7 stays 7 and CalStdModelText
// shows it as empty text.
TCalStdInfo CalStdInfoOf(core::SettingsReader& f) {
    TCalStdInfo info;
    info.Read = true;
    if (std::optional<std::string> c = ReadText(f, "CalStdComment=")) info.KitComment = *c;
    // The selector lists ideal first, then simple.
    if (std::optional<int> model = ReadInteger(f, "CalStandardModel="))
        info.ModelIndex = *model == 0 ? 1 : *model == 1 ? 0 : *model;
    return info;
}

TCalStdInfo ReadCalStdInfo(const std::string& fileName) {
    core::SettingsReader f;
    if (!core::OpenTextForRead(f, fileName)) return {};
    TCalStdInfo info = CalStdInfoOf(f);
    f.close();
    return info;
}

std::string CalStdModelText(int modelIndex) {
    static constexpr const char* kModels[] = {"ideal", "simple", "arbitrary"};
    // The range check guards the array, since -1 for an unknown model and odd numbers from a file
    // both arrive here.
    return modelIndex >= 0 && modelIndex <= 2 ? kModels[modelIndex] : "";
}

} // namespace calibration
