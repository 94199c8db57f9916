// The key=value core of every settings file: the key search through a file (in the readers'
// order, wrapping round once), the integer and float parses of the values, the two
// decimal-separator helpers, and lines of the writer read back by the reader.

#include "core/settings_file.h"
#include "fuzz/fuzz_support.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Keys of the system's settings files, besides the ones the input's own lines begin with.
const char* const kKeys[] = {"ZELK=",  "ZELK_Mode=", "DDS1Clock=",   "BufferSize=",   "LPTAdress=",
                             "Clock=", "fScale=",    "StateDir=",    "S1PDir=",       "Debug=",
                             "ZELK_",  "=",          "S-Box-Delay=", "MasterCalFile="};

void CheckInteger(std::string_view text) {
    int n = 0;
    if (!core::ParseKeyInteger(text, n)) return;
    // What the writer makes of a value read must read as the same value.
    int again = ~n;
    fuzz::Check(core::ParseKeyInteger(core::SettingInteger(n), again) && again == n,
                "an integer read does not read back from its written form");
}

void CheckFloat(std::string_view text) {
    double x = 1234.5;
    if (!core::ParseKeyFloat(text, x)) {
        fuzz::Check(x == 1234.5, "a float parse that failed changed its value");
        return;
    }
    fuzz::Check(std::isfinite(x), "a float parse gave a value that is not finite");
    double again = 0;
    fuzz::Check(core::ParseKeyFloat(core::SettingPlainReal(x), again),
                "a float read does not read back from its plain-real form");
    fuzz::Check(std::fabs(again - x) <= 1e-14 * std::fabs(x) + 5e-324,
                "a float read back from its plain-real form changed");
}

// The text a writer line keeps of a value: CR and LF are dropped.
std::string Written(const std::string& value) {
    std::string out;
    for (char c : value)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = fuzz::Split(bytes, '\n');

    // Every line through the value parses, each from a block of exactly its size.
    for (const std::string& line : lines) {
        const fuzz::ExactText text(line);
        CheckInteger(text.view());
        CheckFloat(text.view());
        std::string r;
        core::LocalizeDecimal(line, r);
        core::NormalizeDecimal(line, r);
    }

    // The file through the key readers: the fixed keys, then the keys its lines begin with.
    std::vector<std::string> keys(std::begin(kKeys), std::end(kKeys));
    for (size_t i = 0; i < lines.size() && i < 16; ++i) {
        const size_t eq = lines[i].find('=');
        if (eq != std::string::npos) keys.push_back(lines[i].substr(0, eq + 1));
    }
    const std::string path = fuzz::WriteFile("settings.ini", bytes);
    core::SettingsReader f;
    fuzz::Check(core::OpenTextForRead(f, path), "a file just written does not open");
    for (size_t k = 0; k < keys.size(); ++k) {
        std::string s;
        int n = 0;
        double x = 0;
        switch (k % 3) {
        case 0:
            if (core::ReadKeyString(f, keys[k], s)) {
                fuzz::Check(s.find('\n') == std::string::npos, "a value holds a line end");
                fuzz::Check(bytes.find(keys[k] + s) != std::string_view::npos,
                            "a value is not what follows its key in the file");
            }
            break;
        case 1:
            core::ReadKeyInteger(f, keys[k], n);
            break;
        default:
            core::ReadKeyFloat(f, keys[k], x);
            break;
        }
    }
    f.close();

    // The writer's lines, read back in the writer's order, give the values as written.
    std::vector<std::string> keysWritten, values;
    core::SettingsWriter w(fuzz::PrivateFolder() + "written.ini");
    for (size_t i = 0; i < lines.size() && i < 8; ++i) {
        keysWritten.push_back("Key" + std::to_string(10 + i) + "=");
        values.push_back(lines[i]);
        w.text(keysWritten.back(), values.back());
    }
    const std::string written = fuzz::WriteFile("written.ini", w.content());
    core::SettingsReader r;
    fuzz::Check(core::OpenTextForRead(r, written), "a written file does not open");
    for (size_t i = 0; i < keysWritten.size(); ++i) {
        std::string s;
        fuzz::Check(core::ReadKeyString(r, keysWritten[i], s), "a written key is not found");
        fuzz::Check(s == Written(values[i]), "a written value reads back changed");
    }
    return 0;
}
