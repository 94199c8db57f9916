#pragma once
// The common settings file "ZKCommon.ini": display, markers, processing, tools and options.
//
// The file's keys live in one table of rows, in the order in which the writer writes them (the
// reader reads them in the same order, so every key is found on the next line). A row is one
// key or an indexed family; each row knows its value form and its default.
//
// The values behind the keys belong to the modules that use them. Each module binds its own
// keys here, by key, from its own files: the variable, its range check and what the reader does
// at once (a menu tick, a colour, a position). A key that no module has bound yet is carried
// through: its value text is kept exactly as read and written back at its place, so a load and
// a save lose and move nothing.
//
// Reading is outside input: a malformed value leaves its variable as it was, a value that
// indexes a table or a list is range-checked, and list counts are bounded.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace core {

class SettingsReader;
class SettingsWriter;

inline constexpr const char* kCommonSettingsFileName = "ZKCommon.ini";

// The version marks the writer puts into the file.
inline constexpr const char* kMulVersionString = "ZELK3_v2";

// ---- The table -------------------------------------------------------------------------------

// Value forms of the settings writers (core/settings_file.h); HexText is a text written as
// two upper-case hexadecimal digits per character and decoded when read.
enum class SettingForm : uint8_t { Int, Bool, Text, Sci, Real, Fix, Hex, HexText };

// What a row does apart.
enum CommonRowFlag : uint16_t {
    kRowNeverRead = 1u << 0,        // written, never read
    kRowStopsWhenMissing = 1u << 1, // a missing key ends the reading: later keys keep their values
    kRowListCount = 1u << 2,        // the count of a list; the item rows follow it
    kRowListItem = 1u << 3,         // a member of each list item (index 0 .. count - 1)
    kRowHexOrPlain = 1u << 4,       // HexText: a value that is not hexadecimal is taken as written
};

// One row. In the key, '#' stands for the index and '$' for the outer index of a two-index
// family ("DMem.YpDiv#_$="). Consecutive rows with the same non-zero Group are written index by
// index together (per marker its four keys, per display type and trace the five display-memory
// keys).
struct CommonRow {
    std::string_view Key;
    SettingForm Form = SettingForm::Int;
    int First = 0, Last = -1;           // range of '#'
    std::string_view Defaults;          // per index, separated by '|'; the last one repeats
    uint16_t Flags = 0;                 // CommonRowFlag
    uint8_t Group = 0;                  // rows written together index by index
    int OuterFirst = 0, OuterLast = -1; // range of '$'
    int Limit = 0;                      // list count: the largest count the file may give
};

// The rows of both halves of the file in writer order.
std::span<const CommonRow> CommonSettingsRows();

// The key of family base with index n: base + n + rest ("GraphColor", 3 gives "GraphColor3=";
// "Tool", 2, "On=" gives "Tool2On=").
std::string SettingKey(std::string_view base, int n, std::string_view rest = "=");

// ---- Bindings --------------------------------------------------------------------------------

// A value handed to the writer: a number or a text, formatted in the row's form. monostate:
// the owner has no value now (its window is not there); the kept or default text is written.
using SettingValue = std::variant<std::monostate, long long, double, std::string>;

// What the owner of one key does. read receives the value text of a present key (a HexText
// row's text decoded); write gives the value to write.
struct SettingBinding {
    std::function<void(const std::string& text)> read;
    std::function<SettingValue()> write;
};

// The items of a list as read: Items[i][m] is member m of item i, empty when that key was
// missing (a HexText member decoded).
using SettingListItems = std::vector<std::vector<std::optional<std::string>>>;

// What the owner of a list does: count and item give what the writer writes, read receives a
// count that lies within the row's limit, with the items found.
struct SettingListBinding {
    std::function<int()> count;
    std::function<SettingValue(int item, int member)> item;
    std::function<void(int count, const SettingListItems& items)> read;
};

// A run of consecutive keys that an owner reads and writes itself, in the file's order.
struct SettingBlockBinding {
    std::function<void(SettingsReader& f)> read;
    std::function<void(SettingsWriter& w)> write;
};

// Checks an integer as read; False counts as a missing key.
using IntCheck = std::function<bool(int)>;
// Runs after a present key was stored.
using ApplyHook = std::function<void()>;

// The usual bindings. Integers follow the integer parse of the readers (a malformed value
// gives its partial value) and must pass check; a flag is set only by the value 1; a real must
// be a valid finite number; colours are read and written as signed 32-bit integers.
SettingBinding IntSetting(int& v, IntCheck check = {}, ApplyHook apply = {});
SettingBinding FlagSetting(bool& v, ApplyHook apply = {});
SettingBinding RealSetting(double& v, ApplyHook apply = {});
SettingBinding TextSetting(std::string& v, ApplyHook apply = {});
SettingBinding ColorSetting(uint32_t& v, ApplyHook apply = {});

// A list of reals, one member per item; an item that is missing reads as 0.
SettingListBinding RealListSetting(std::vector<double>& v, ApplyHook apply = {});

// An IntCheck for lo <= n <= hi.
IntCheck InRange(int lo, int hi);

// ---- The registry ----------------------------------------------------------------------------

class CommonSettings {
public:
    CommonSettings();

    // Binds every occurrence of key. A key the table lacks is a programming error
    // (std::invalid_argument). Binding a key again replaces its binding.
    void Bind(std::string_view key, SettingBinding binding);
    // Binds the list counted by countKey ("NumVCircs=").
    void BindList(std::string_view countKey, SettingListBinding binding);
    // Binds the keys firstKey .. lastKey (first occurrences) as one block.
    void BindBlock(std::string_view firstKey, std::string_view lastKey,
                   SettingBlockBinding binding);
    // Runs hook each time the reader has passed key (a list: its count key), whether or not the
    // key was present; present tells.
    void AddGroupHook(std::string_view key, std::function<void(bool present)> hook);

    bool IsBound(std::string_view key) const;
    bool HasRow(std::string_view key) const;

    // The value form of key (list items: by their pattern, "VCirc#="); empty for no row.
    std::optional<SettingForm> FormOf(std::string_view key) const;

    // Every key in writer order (list counts, no list items).
    std::vector<std::string> Keys() const;

    // The value of a key nobody has bound, as the writer would write it (a HexText row's
    // text decoded); empty for a bound or unknown key and for an undecodable HexText value.
    std::optional<std::string> KeptText(std::string_view key) const;

    // Forgets every kept value (the writer then writes the defaults of the unbound keys).
    void ForgetKeptValues();

    // Reads the keys in writer order from f onto the bound values and the kept texts.
    void Read(SettingsReader& f);
    // The whole file's text, CR LF after each line.
    std::string Text() const;

private:
    struct Entry {
        std::string Key;
        SettingForm Form = SettingForm::Int;
        uint16_t Flags = 0;
        std::string Default; // value text as written
        int Binding = -1;    // into bindings_
        int Block = -1;      // into blocks_, on the block's first entry
        std::optional<std::string> Kept;
    };
    struct Member {
        std::string_view Pattern;
        SettingForm Form;
        uint16_t Flags;
    };
    struct List {
        std::string CountKey;
        std::string CountDefault;
        uint16_t Flags = 0;
        int Limit = 0;
        std::vector<Member> Members;
        int Binding = -1; // into listBindings_
        std::optional<std::string> KeptCount;
        std::vector<std::vector<std::optional<std::string>>> KeptItems; // raw texts
    };
    struct Step {
        bool IsList;
        int Index;              // into entries_ or lists_
        int BlockEnd = -1;      // a bound block's first entry: the step after its last
        std::vector<int> Hooks; // into hooks_
    };

    void AddStepHooks(std::string_view key, int hook);
    void ReadList(SettingsReader& f, List& list, bool& present, bool& stop);
    void WriteLine(std::string& out, const std::string& key, const std::string& value) const;

    std::vector<Entry> entries_;
    std::vector<List> lists_;
    std::vector<Step> steps_;
    std::unordered_map<std::string, std::vector<int>> entryIndex_; // key -> entries
    std::unordered_map<std::string, int> listIndex_;               // count key -> list
    std::vector<SettingBinding> bindings_;
    std::vector<SettingListBinding> listBindings_;
    std::vector<SettingBlockBinding> blocks_;
    std::vector<std::function<void(bool)>> hooks_;
};

// The program's registry; the modules bind their keys to it before the file is first read.
CommonSettings& commonSettings();

// Reads the file from the program folder onto the live values; False when there is none (every
// setting keeps its value and nothing is applied).
bool LoadCommonSettings();

// Reads a file's content onto the live values, as LoadCommonSettings does (a recalled display
// state, tests, fuzzing).
void LoadCommonSettingsText(std::string text);

// Writes the file; throws SettingsWriteError when it cannot be written (the old file stays).
void SaveCommonSettings();

// ---- The core's own keys -----------------------------------------------------------------

// Settings of the program core's own parts that this file keeps: the display mode and the
// update check ("NoAutoState=" is the main window's, core::mainWindow()).
struct CoreSettings {
    int ScreenDepth = -16;     // bits per pixel to set for the display; above 0 switches it
    bool AutoCheckSoft = true; // look for a newer program version at start
};

CoreSettings& coreSettings();

// Print settings.
struct PrintSettings {
    int PCopies = 1;
    int PHAlign = 8;  // horizontal margin
    int PVAlign = 24; // vertical margin
    bool PSDate = true;
    bool PSTime = true;
    std::string PTitle = "ZELK Measurement";
    std::string PComment;
    int PLSPT = 0;   // page orientation
    int PMSize = 0;  // marker text size on paper; 0 until set: the main window's font size
    int PMTrans = 1; // transparent marker labels on paper
};

PrintSettings& printSettings();

// Binds the keys of the core's own settings, window positions and print settings ("PMSize="
// and "AutoCheckSoft=" are bound by the main window, which applies them).
void RegisterCoreCommonSettings(CommonSettings& s);

} // namespace core
