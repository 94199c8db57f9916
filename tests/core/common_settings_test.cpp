// The common settings file's table and registry on their own: defaults, keys nobody binds,
// lists, the early end, hexadecimal texts and the usual bindings.
#include "core/common_settings.h"
#include "core/settings_file.h"
#include "core/text_conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace core;

namespace {

// Splits at CR LF and drops the terminators. The text must be empty or end with CR LF, which is
// how Join and the settings writer leave it.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

void ReadText(CommonSettings& c, const std::string& text) {
    SettingsReader r;
    OpenTextFromBuffer(r, text);
    c.Read(r);
}

// The value text of key in a file's text (first line that starts with it).
std::string ValueOf(const std::string& text, const std::string& key) {
    // Compares at the start of the line only, unlike the reader's search, which also matches
    // inside a longer key. With BackColor= it therefore passes over an ExtendBackColor= line.
    for (const std::string& l : Lines(text))
        if (l.compare(0, key.size(), key) == 0) return l.substr(key.size());
    return "<missing>";
}

TEST(CommonSettingsTable, DefaultsAsTheWriterWritesThem) {
    const CommonSettings c;
    const std::string text = c.Text();
    const std::vector<std::string> lines = Lines(text);
    EXPECT_EQ(Join(lines), text); // every line ends with CR LF
    ASSERT_GT(lines.size(), 1700u);
    EXPECT_EQ(lines.front(), "ScreenDepth=-16");
    EXPECT_EQ(lines[1], "Screensaver=2");
    EXPECT_EQ(lines[2], "RealZ0=5.00000000000000E+001");
    EXPECT_EQ(lines[3], "ImagZ0=0.00000000000000E+000");
    EXPECT_EQ(lines.back(), "StorageScreen=0");
    // Not every key ends with an equals sign: GridLineWidth1 is the key GridLineWidth with the
    // value 1. Exponents have three or four digits depending on the key.
    for (const char* line : {"GridLineWidth1",
                             "LCR_Post2",
                             "SpecTU0",
                             "fMarker1=0.00000000000000E+000",
                             "VersionString=36.6.2",
                             "MulVersionString=ZELK3_v2",
                             "AngStop6= 6.28318530717959E+0000",
                             "YRefPos1=10.00",
                             "FStop=60000000.00",
                             "MainF.W=640",
                             "MainF.H=480",
                             "DMem.YpDiv1_9= 1.00000000000000E-0005",
                             "DMem.Ymult6_32=-3",
                             "DMem.valid1_1=0",
                             "DMem.YrefLevel3_25=-1.00000000000000E+0002",
                             "CalColWidth9=10000",
                             "CrystColWidth14=104",
                             "OptD2= 1.00000000000000E-0001",
                             "Opt3=0",
                             "Opt3Sub=1",
                             "LPar.Post= Hz",
                             "NumReSmithLines=0",
                             "NumLLCStandards=0"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    EXPECT_EQ(ValueOf(text, "OptIText=").substr(0, 22), "52696768742D636C69636B");
    // The text goes through the file as two hexadecimal digits per byte, so its carriage returns
    // cannot break the line. The 22 digits above are the 11 characters of Right-click.
    EXPECT_EQ(HexToStr(ValueOf(text, "OptIText=")),
              "Right-click to load\ra descriptive text\ror picture!");
}

TEST(CommonSettingsTable, KeysInWriterOrder) {
    const CommonSettings c;
    const std::vector<std::string> keys = c.Keys();
    // Every key is unique but the gate flags, which the file holds twice.
    std::multiset<std::string> seen(keys.begin(), keys.end());
    for (const std::string& k : keys) {
        const size_t n = seen.count(k);
        EXPECT_EQ(n, k.rfind("GateOn", 0) == 0 ? 2u : 1u) << k;
    }
    auto at = [&](const std::string& k) {
        return std::find(keys.begin(), keys.end(), k) - keys.begin();
    };
    // Families interleave as written: per marker, per display type and trace, per tool.
    EXPECT_EQ(at("MarkerType1="), at("IsMarker1=") + 1);
    EXPECT_EQ(at("IsMarker2="), at("pMarker1=") + 1);
    EXPECT_EQ(at("DMem.YpDiv2_0="), at("DMem.valid1_0=") + 1);
    EXPECT_EQ(at("DMem.YpDiv1_1="), at("DMem.valid6_0=") + 1);
    EXPECT_EQ(at("Tool1Name="), at("Tool1On=") + 1);
    EXPECT_EQ(at("ParserCaption1="), at("ParserExpr1=") + 1);
    EXPECT_EQ(at("WasMaximized="), at("MainF.H=") + 1);
    EXPECT_EQ(at("PrintWasMaximized="), at("FPR.H=") + 1);
    EXPECT_EQ(at("MarkerBWLevel="), at("FIT.H=") + 1);
    EXPECT_EQ(at("CrystColWidth0="), at("CrystalZ0=") + 1);
    EXPECT_EQ(at("NumImSmithLines="), at("NumReSmithLines=") + 1); // items are not keys here
    // BackColor= is also the tail of ExtendBackColor=. Written first, it is the line the search
    // meets first, so a saved file gives it its own value back.
    EXPECT_LT(at("BackColor="), at("ExtendBackColor="));
}

// A file with a value under every key, none of them bound: saved back byte for byte, lists
// with their items.
std::string FixtureForUnbound(const CommonSettings& c) {
    // The running number gives each plain row its own value, and the space before it shows that
    // leading blanks survive. A gate flag's two rows get different numbers, so each must take its
    // own line to save back alike. Count keys get real integers, as other text would be malformed
    // there.
    std::string text;
    int i = 0;
    for (const std::string& k : c.Keys()) {
        if (k == "NumReSmithLines=")
            text += k + "2\r\nReSmithLine0=a\r\nReSmithLine1=b\r\n";
        else if (k == "NumLLCStandards=")
            text += k + "1\r\nLLC0_Name=n\r\nLLC0_ESR_Expr=e\r\nLLC0_C=c\r\nLLC0_delay=d\r\n"
                        "LLC0_fStart=s\r\nLLC0_fStop=t\r\nLLC0_on=o\r\n";
        else if (k == "VersionString=")
            text += k + "36.6.2\r\n"; // never read: always the program's version
        else if (k == "NumImSmithLines=" || k == "NumVCircs=")
            text += k + "0\r\n";
        else
            text += k + " v" + std::to_string(++i) + "\r\n";
    }
    return text;
}

TEST(CommonSettingsRegistry, UnboundKeysSaveBackByteIdentical) {
    CommonSettings c;
    const std::string fixture = FixtureForUnbound(c);
    ReadText(c, fixture);
    EXPECT_EQ(c.Text(), fixture);
    EXPECT_EQ(c.KeptText("GridLineWidth"), ValueOf(fixture, "GridLineWidth"));
    c.ForgetKeptValues();
    EXPECT_EQ(c.Text(), CommonSettings().Text());
}

TEST(CommonSettingsRegistry, ScrambledFileReadsAsTheKeySearchFindsIt) {
    CommonSettings c;
    const std::string fixture = FixtureForUnbound(c);
    std::vector<std::string> lines = Lines(fixture);
    std::mt19937 rng(20240601);
    std::shuffle(lines.begin(), lines.end(), rng);
    const std::string scrambled = Join(lines);
    ReadText(c, scrambled);

    // What the key search gives, key after key in writer order.
    SettingsReader r;
    OpenTextFromBuffer(r, scrambled);
    std::string expected;
    for (const std::string& k : c.Keys()) {
        std::string v = k == "VersionString=" ? "36.6.2" : "";
        if (k != "VersionString=") ReadKeyString(r, k, v);
        expected += k + v + "\r\n";
        // Puts the index in place of the # and appends the item only if the search finds it:
        // LLC#_C= with i = 0 looks for LLC0_C=. The counts passed below, 2 and 1, are those of the
        // fixture.
        auto items = [&](int n, std::initializer_list<const char*> members) {
            for (int i = 0; i < n; ++i)
                for (const char* m : members) {
                    std::string key = m;
                    key.replace(key.find('#'), 1, std::to_string(i));
                    std::string item;
                    if (ReadKeyString(r, key, item)) expected += key + item + "\r\n";
                }
        };
        if (k == "NumReSmithLines=") items(2, {"ReSmithLine#="});
        if (k == "NumLLCStandards=")
            items(1, {"LLC#_Name=", "LLC#_ESR_Expr=", "LLC#_C=", "LLC#_delay=", "LLC#_fStart=",
                      "LLC#_fStop=", "LLC#_on="});
    }
    EXPECT_EQ(c.Text(), expected);
    // Most keys come back with their own values; a key inside a longer key met first does not.
    EXPECT_NE(c.Text(), fixture);
    EXPECT_EQ(c.KeptText("ScreenDepth="), ValueOf(fixture, "ScreenDepth="));
}

TEST(CommonSettingsRegistry, AKeyInsideALongerKeyTakesTheLineMetFirst) {
    // The search for BackColor= matches six characters into the first line and returns 1; the 255
    // on the key's own line is not reached.
    CommonSettings c;
    ReadText(c, "ExtendBackColor=1\r\nBackColor=255\r\n");
    EXPECT_EQ(c.KeptText("BackColor="), "1");
    EXPECT_EQ(c.KeptText("ExtendBackColor="), "1");
}

TEST(CommonSettingsRegistry, VersionStringIsNeverRead) {
    CommonSettings c;
    ReadText(c, "VersionString=1.0\r\nMulVersionString=old\r\n");
    EXPECT_EQ(ValueOf(c.Text(), "VersionString="), "36.6.2");
    EXPECT_EQ(c.KeptText("MulVersionString="), "old");
}

// Count keys size lists from the file; a count that is no integer, below 0 or above the limit
// is malformed: the list keeps what it held and reading goes on.
TEST(CommonSettingsRegistry, ListCountsAreBounded) {
    // An expected {7, 8}, the starting content, marks a refused count. An accepted count replaces
    // the old content: with 2, VCirc0 gives 0.5 and the malformed VCirc1 leaves 0, not the old 8.
    // 1000 is the largest count taken.
    struct Case {
        const char* count;
        std::vector<double> expected;
    } cases[] = {
        {"2", {0.5, 0}},         {"0", {}},      {"1000", std::vector<double>(1000, 0.0)},
        {"1001", {7, 8}},        {"-1", {7, 8}}, {"1x", {7, 8}},
        {"99999999999", {7, 8}},
    };
    for (const Case& k : cases) {
        CommonSettings c;
        std::vector<double> circles{7, 8};
        int hookRuns = 0;
        c.BindList("NumVCircs=", RealListSetting(circles, [&] { ++hookRuns; }));
        std::string before = "LLC";
        // This row comes after the list in the table, so its change shows that a refused count
        // does not stop the reading.
        c.Bind("YGridMarkingL=", TextSetting(before));
        std::string text = std::string("NumVCircs=") + k.count + "\r\nVCirc0=0.5\r\n";
        text += "VCirc1=oops\r\nYGridMarkingL=after\r\n";
        ReadText(c, text);
        EXPECT_EQ(hookRuns, (k.expected == std::vector<double>{7, 8}) ? 0 : 1) << k.count;
        // The expected vector holds only zeros while the file sets item 0, so this row checks the
        // size and the first item instead.
        if (k.expected.size() == 1000) {
            ASSERT_EQ(circles.size(), 1000u) << k.count;
            EXPECT_EQ(circles[0], 0.5);
        } else {
            EXPECT_EQ(circles, k.expected) << k.count;
        }
        EXPECT_EQ(before, "after") << k.count; // reading went on
    }
}

TEST(CommonSettingsRegistry, UnboundListsPassTheirCountAndItemsThrough) {
    // VCirc1 is absent and VCirc2 is no number. An unbound list does not mind: the count stays 3,
    // the gap is not filled in and x is written as it stands.
    CommonSettings c;
    const std::string text = "NumVCircs=3\r\nVCirc0=1.5\r\nVCirc2=x\r\n";
    ReadText(c, text);
    EXPECT_EQ(c.KeptText("NumVCircs="), "3");
    EXPECT_NE(c.Text().find("NumVCircs=3\r\nVCirc0=1.5\r\nVCirc2=x\r\nYGridMarkingL="),
              std::string::npos);
    ReadText(c, "NumVCircs=2000\r\n"); // malformed: the list stays as it was
    EXPECT_EQ(c.KeptText("NumVCircs="), "3");
}

TEST(CommonSettingsRegistry, AMissingLineStandardCountEndsTheReading) {
    // Rows are read in table order, not file order. YGridMarkingL= comes before NumLLCStandards=
    // and is taken; with that count absent, reading stops there, so PCopies=, OptExpr= and the
    // hook on StorageScreen= are not reached, though the first two have lines in the text. With a
    // count of 0 the second text is read to the end.
    CommonSettings c;
    int pcopies = 1, ygrid = 0;
    bool hookRan = false;
    c.Bind("PCopies=", IntSetting(pcopies));
    c.Bind("YGridMarkingL=", IntSetting(ygrid));
    c.AddGroupHook("StorageScreen=", [&](bool) { hookRan = true; });
    ReadText(c, "YGridMarkingL=3\r\nPCopies=5\r\nOptExpr=x\r\n");
    EXPECT_EQ(ygrid, 3);
    EXPECT_EQ(pcopies, 1);
    EXPECT_EQ(c.KeptText("OptExpr="), "z2s(i*w*l+r)");
    EXPECT_FALSE(hookRan);
    ReadText(c, "NumLLCStandards=0\r\nPCopies=5\r\n");
    EXPECT_EQ(pcopies, 5);
    EXPECT_TRUE(hookRan);
}

// The calls follow the table, not the order of registration: NumImSmithLines= reports before
// CursorOn=. So the first text gives false, true and the second true, false. The line-standard
// count of 0 keeps the reading from ending early.
TEST(CommonSettingsRegistry, GroupHooksRunWhetherOrNotTheKeyIsThere) {
    CommonSettings c;
    std::vector<bool> seen;
    c.AddGroupHook("CursorOn=", [&](bool present) { seen.push_back(present); });
    c.AddGroupHook("NumImSmithLines=", [&](bool present) { seen.push_back(present); });
    ReadText(c, "CursorOn=2\r\nNumLLCStandards=0\r\n");
    ReadText(c, "NumImSmithLines=0\r\nNumLLCStandards=0\r\n");
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true, false}));
}

TEST(CommonSettingsRegistry, HexadecimalTexts) {
    CommonSettings c;
    ReadText(c, "NumLLCStandards=0\r\nOptImage=C:\\pic.bmp\r\nOptIText=4869\r\n");
    EXPECT_EQ(c.KeptText("OptIText="), "Hi");
    EXPECT_EQ(c.KeptText("OptImage="), "C:\\pic.bmp"); // not hexadecimal: taken as written
    // G is no hexadecimal digit. Unlike OptImage=, OptIText= then has no text to hand out, but the
    // characters as read remain for the writer, so saving does not lose them.
    ReadText(c, "NumLLCStandards=0\r\nOptIText=48G9\r\n");
    EXPECT_EQ(c.KeptText("OptIText="), std::nullopt);
    EXPECT_NE(c.Text().find("OptIText=48G9\r\n"), std::string::npos); // kept as read

    std::string description = "before";
    c.Bind("OptIText=", TextSetting(description));
    ReadText(c, "NumLLCStandards=0\r\nOptIText=48G9\r\n");
    EXPECT_EQ(description, "before"); // not decodable: left as it was
    ReadText(c, "NumLLCStandards=0\r\nOptIText=4869\r\n");
    EXPECT_EQ(description, "Hi");
    // The writer encodes what the variable holds at the time of Text(): A, b, CR and c become 41,
    // 62, 0D and 63.
    description = "Ab\rc";
    EXPECT_NE(c.Text().find("OptIText=41620D63\r\n"), std::string::npos);
}

TEST(CommonSettingsBindings, ValuesAsTheReadersTakeThem) {
    CommonSettings c;
    int depth = 0, unit = 2;
    bool tpf = true;
    double z0 = 50;
    uint32_t color = 0;
    std::string path = "old";
    int applied = 0;
    c.Bind("ScreenDepth=", IntSetting(depth));
    c.Bind("TimeUnit=", IntSetting(unit, InRange(0, 5), [&] { ++applied; }));
    c.Bind("FFT_TPF1=", FlagSetting(tpf));
    c.Bind("RealZ0=", RealSetting(z0));
    c.Bind("GridColor=", ColorSetting(color));
    c.Bind("DataLoggingPath=", TextSetting(path));
    // The rows run in turn on the same variables, so each expects what the one before left. In the
    // second, -5a gives 5, the digits before the bad character without their sign; 6 lies outside
    // 0 to 5, so unit and the applied count stand still; 1,5 leaves 75. In the third, 3 followed
    // by a space still counts as 3, 1e999 overflows and is dropped, and ScreenDepth= is missing,
    // so depth stays 5.
    struct Case {
        const char* text;
        int depth, unit;
        bool tpf;
        double z0;
        uint32_t color;
        const char* path;
        int applied;
    } cases[] = {
        {"ScreenDepth=32\r\nTimeUnit=5\r\nFFT_TPF1=1\r\nRealZ0= 7.5E+0001\r\n"
         "GridColor=-16777201\r\nDataLoggingPath= a b \r\n",
         32, 5, true, 75, 0xFF00000Fu, " a b ", 1},
        // partial integers, a value out of range, a flag other than 1, a malformed real
        {"ScreenDepth=-5a\r\nTimeUnit=6\r\nFFT_TPF1=2\r\nRealZ0=1,5\r\n", 5, 5, false, 75,
         0xFF00000Fu, " a b ", 1},
        {"TimeUnit=3 \r\nFFT_TPF1=1 \r\nRealZ0=1e999\r\nGridColor=$FF\r\n", 5, 3, true, 75, 255u,
         " a b ", 2},
    };
    for (const Case& k : cases) {
        ReadText(c, k.text);
        EXPECT_EQ(depth, k.depth) << k.text;
        EXPECT_EQ(unit, k.unit) << k.text;
        EXPECT_EQ(tpf, k.tpf) << k.text;
        EXPECT_EQ(z0, k.z0) << k.text;
        EXPECT_EQ(color, k.color) << k.text;
        EXPECT_EQ(path, k.path) << k.text;
        EXPECT_EQ(applied, k.applied) << k.text;
    }
    const std::string text = c.Text();
    EXPECT_EQ(ValueOf(text, "GridColor="), "255");
    EXPECT_EQ(ValueOf(text, "RealZ0="), "7.50000000000000E+001");
    // Colours are written as signed 32-bit decimals, whatever form they were read in: 0xFF00000F
    // is 4278190095, and less 2^32 that is -16777201.
    color = 0xFF00000Fu;
    EXPECT_EQ(ValueOf(c.Text(), "GridColor="), "-16777201");
}

TEST(CommonSettingsBindings, AnOwnerWithoutAValueWritesWhatWasRead) {
    CommonSettings c;
    // The first function discards the text and the second returns no value, so the 1 at the end
    // can only come from the text the settings kept themselves. Before any reading, the default 0
    // is written.
    c.Bind("CurTextBig=", {[](const std::string&) {}, []() -> SettingValue { return {}; }});
    EXPECT_EQ(ValueOf(c.Text(), "CurTextBig="), "0");
    ReadText(c, "CurTextBig=1\r\n");
    EXPECT_EQ(ValueOf(c.Text(), "CurTextBig="), "1");
}

TEST(CommonSettingsBindings, UnknownKeysAreRefused) {
    // ScreenDepth= exists but is no list, so BindList refuses it as well. VCirc is the stem of a
    // list's item keys and not a row of its own.
    CommonSettings c;
    int n = 0;
    EXPECT_THROW(c.Bind("NoSuchKey=", IntSetting(n)), std::invalid_argument);
    EXPECT_THROW(c.BindList("ScreenDepth=", {}), std::invalid_argument);
    EXPECT_THROW(c.AddGroupHook("NoSuchKey=", [](bool) {}), std::invalid_argument);
    EXPECT_TRUE(c.HasRow("VCirc") == false);
    EXPECT_TRUE(c.HasRow("NumVCircs="));
}

TEST(CommonSettingsBindings, BoundKeysAreNoLongerKept) {
    CommonSettings c;
    ReadText(c, "SetUpPanel=3\r\n");
    EXPECT_EQ(c.KeptText("SetUpPanel="), "3");
    // Binding does not pass the kept 3 on: page stays 0, and 0 is what gets written. An owner must
    // be bound before Read to receive the file's value.
    int page = 0;
    c.Bind("SetUpPanel=", IntSetting(page));
    EXPECT_TRUE(c.IsBound("SetUpPanel="));
    EXPECT_EQ(c.KeptText("SetUpPanel="), std::nullopt);
    EXPECT_EQ(ValueOf(c.Text(), "SetUpPanel="), "0");
}

} // namespace
