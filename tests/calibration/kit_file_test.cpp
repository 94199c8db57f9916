// Calibration kit files: the written lines, save-load-save round trips, and what loading does
// with files that lack keys, hold odd values or more standards than the kit takes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calibration/kit_file.h"
#include "core/settings_file.h"
#include "tests/support/test_env.h"

namespace {

using namespace calibration;

// Builds kits in memory, writes them with WriteKitFile, and checks the bytes, the values read back
// and what an edited file does to a kit. Loading takes two steps: ReadKitFile turns the text into
// a KitFileValues, which can have gaps, and ApplyKitFileValues then puts those values onto a kit
// and a velocity factor that the caller has already filled. SimpleKit, ArbitraryKit and IdealKit
// supply the kits, ExpectSameKit compares them, and LoadCase with Remove and Replace changes the
// saved lines before a load.
T_LLC_Pars LLC(const std::string& name, const std::string& esr, double c, double cm, double delay,
               bool on) {
    T_LLC_Pars s;
    s.Name = name;
    s.ESR_Expr = esr;
    s.C = c;
    s.CM = cm;
    s.delay = delay;
    s.on = on;
    return s;
}

// A simple-model kit with three LLC standards.
CalKit SimpleKit() {
    CalKit k;
    // The CalExtModel members stay at their defaults here, yet the file has lines for them, so a
    // changed default in CalKit changes the expected text below.
    k.CalStandardModel = 0;
    k.IdealStandards = false;
    k.CalStdComment = "SMA kit, 3.5 mm";
    k.DelayOpen = -3e-11;
    k.DelayShort = 1.25e-11;
    k.R_Load = 49.87;
    k.C_Load = 2.5e-14;
    k.CalDelThru = 4.2e-11;
    k.CalTThru = 0.995;
    k.LLCStandards = {LLC("C10p", "0.05", 1e-11, 1.02e-11, 3e-12, true),
                      LLC("C100p", "0.02*sqrt(f/1e6)", 1e-10, 0, 0, false),
                      LLC("C1n", "", 1e-9, 0, -5e-12, true)};
    return k;
}

// An arbitrary-model kit whose texts hold "=", blanks and "µ".
CalKit ArbitraryKit() {
    CalKit k;
    k.CalStandardModel = 2;
    k.IdealStandards = false;
    k.CalStdComment = "";
    // The blank after -1 belongs to the text, so a reader that trimmed values would fail the round
    // trip.
    k.CalExtModelExpr = {"1/(1+j*w*12e-15*50)", "-1 ", "50+j*w*0.1e-9"};
    k.CalExtModelType = {0, 1, 2};
    // Four delays for three standards: the last one is the thru's, at kThruDelayIndex.
    k.CalExtModelDelay = {2.5e-11, -1e-12, 0, 1.5e-10};
    // A value may hold the separator itself, so a line has to be split at its first equals sign.
    k.CalExtModelThruTrans = "0.99 = loss";
    k.CalExtModelThruRef = "0.01*j";
    k.LLCStandards = {LLC("µ test", "1e-3*c", 4.7e-12, 0, 0, true)};
    return k;
}

// The ideal kit without LLC standards, with reals at the ends of the written range.
CalKit IdealKit() {
    CalKit k;
    k.CalStdComment = "ideal";
    k.DelayOpen = 1e-300;
    // Fifteen significant digits are what the written form holds, one before the point and
    // fourteen after it, so this value comes back exactly; with more digits the exact comparison
    // could fail.
    k.R_Load = 1.23456789012345e+300;
    // Negative zero compares equal to zero, so ExpectSameKit can't see a lost sign; that is left
    // to the comparison of the files' bytes.
    k.C_Load = -0.0;
    k.CalTThru = 1e-20;
    return k;
}

// Reals are compared without a tolerance, which works because the kits' numbers have at most
// fifteen significant digits. An LLC standard's fStart and fStop are left out, as the expected
// file lines hold neither of them.
void ExpectSameKit(const CalKit& a, const CalKit& b) {
    EXPECT_EQ(a.CalStdComment, b.CalStdComment);
    EXPECT_EQ(a.CalStandardModel, b.CalStandardModel);
    EXPECT_EQ(a.IdealStandards, b.IdealStandards);
    EXPECT_EQ(a.DelayOpen, b.DelayOpen);
    EXPECT_EQ(a.DelayShort, b.DelayShort);
    EXPECT_EQ(a.R_Load, b.R_Load);
    EXPECT_EQ(a.C_Load, b.C_Load);
    EXPECT_EQ(a.CalDelThru, b.CalDelThru);
    EXPECT_EQ(a.CalTThru, b.CalTThru);
    EXPECT_EQ(a.CalExtModelExpr, b.CalExtModelExpr);
    EXPECT_EQ(a.CalExtModelType, b.CalExtModelType);
    EXPECT_EQ(a.CalExtModelDelay, b.CalExtModelDelay);
    EXPECT_EQ(a.CalExtModelThruTrans, b.CalExtModelThruTrans);
    EXPECT_EQ(a.CalExtModelThruRef, b.CalExtModelThruRef);
    // The ASSERT leaves just this function, before the loop can index past the shorter list; the
    // calling test runs on.
    ASSERT_EQ(a.LLCStandards.size(), b.LLCStandards.size());
    for (size_t j = 0; j < a.LLCStandards.size(); ++j) {
        const T_LLC_Pars& x = a.LLCStandards[j];
        const T_LLC_Pars& y = b.LLCStandards[j];
        EXPECT_EQ(x.Name, y.Name);
        EXPECT_EQ(x.ESR_Expr, y.ESR_Expr);
        EXPECT_EQ(x.C, y.C);
        EXPECT_EQ(x.CM, y.CM);
        EXPECT_EQ(x.delay, y.delay);
        EXPECT_EQ(x.on, y.on);
    }
}

TEST(KitFile, SimpleKitWithThreeLLCStandardsIsFortyLinesInOrder) {
    const std::string path = testenv::MakeTempFolder() + "kit.ckf";
    WriteKitFile(path, SimpleKit(), 0.66);
    const std::string bytes = testenv::ReadFile(path);
    // Reals have a sign column, blank for zero and above, then fourteen decimals and a four-digit
    // exponent: 49.87 becomes " 4.98700000000000E+0001". LLC keys end in an index counted from 0,
    // while the CalExtModel keys count from 1.
    const std::vector<std::string> expected = {
        "CalStdComment=SMA kit, 3.5 mm",
        "CalType=0",
        "CalStandardModel=0",
        "CVF= 6.60000000000000E-0001",
        "DelayOpen=-3.00000000000000E-0011",
        "DelayShort= 1.25000000000000E-0011",
        "R_Load= 4.98700000000000E+0001",
        "C_Load= 2.50000000000000E-0014",
        "CalDelThru= 4.20000000000000E-0011",
        "CalTThru= 9.95000000000000E-0001",
        "CalExtModelType1=0",
        "CalExtModelExpr1=1",
        "CalExtModelDelay1= 0.00000000000000E+0000",
        "CalExtModelType2=0",
        "CalExtModelExpr2=-1",
        "CalExtModelDelay2= 0.00000000000000E+0000",
        "CalExtModelType3=0",
        "CalExtModelExpr3=0",
        "CalExtModelDelay3= 0.00000000000000E+0000",
        "CalExtModelThruTrans=1",
        "CalExtModelThruRef=0",
        "CalExtModelDelayThru= 0.00000000000000E+0000",
        "LLC_name0=C10p",
        "LLC_ESR0=0.05",
        "LLC_C0= 1.00000000000000E-0011",
        "LLC_CM0= 1.02000000000000E-0011",
        "LLC_del0= 3.00000000000000E-0012",
        "LLC_on0=1",
        "LLC_name1=C100p",
        "LLC_ESR1=0.02*sqrt(f/1e6)",
        "LLC_C1= 1.00000000000000E-0010",
        "LLC_CM1= 0.00000000000000E+0000",
        "LLC_del1= 0.00000000000000E+0000",
        "LLC_on1=0",
        "LLC_name2=C1n",
        "LLC_ESR2=",
        "LLC_C2= 1.00000000000000E-0009",
        "LLC_CM2= 0.00000000000000E+0000",
        "LLC_del2=-5.00000000000000E-0012",
        "LLC_on2=1",
    };
    std::string joined;
    for (const std::string& line : expected)
        joined += line + "\r\n";
    EXPECT_EQ(bytes, joined);
}

TEST(KitFile, SaveLoadSaveGivesTheSameBytesAndEveryValue) {
    const struct {
        const char* name;
        CalKit kit;
        double velocityFactor;
    } cases[] = {
        {"simple with LLC standards", SimpleKit(), 0.66},
        {"arbitrary with odd texts", ArbitraryKit(), 1.0},
        {"ideal at the range ends", IdealKit(), 0.12345678901234},
    };
    const std::string folder = testenv::MakeTempFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteKitFile(folder + "a.ckf", c.kit, c.velocityFactor);
        std::optional<KitFileValues> v = ReadKitFile(folder + "a.ckf");
        ASSERT_TRUE(v);
        // The target starts with three LLC standards, so the ideal case, which saves none, also
        // shows that loading replaces the list instead of adding to it.
        CalKit loaded = SimpleKit(); // every value differs from the saved kits'
        // SimpleKit leaves these two members at their defaults, so they get values that none of
        // the three saved kits has; a load that skipped them would be noticed.
        loaded.CalExtModelExpr = {"x", "y", "z"};
        loaded.CalExtModelType = {2, 2, 1};
        double vf = 0.5;
        ApplyKitFileValues(*v, loaded, vf);
        EXPECT_EQ(vf, c.velocityFactor);
        ExpectSameKit(loaded, c.kit);
        WriteKitFile(folder + "b.ckf", loaded, vf);
        EXPECT_EQ(testenv::ReadFile(folder + "b.ckf"), testenv::ReadFile(folder + "a.ckf"));
    }
}

// The lines of the simple kit's file with an edit applied, loaded onto the arbitrary kit.
struct LoadCase {
    const char* name;
    std::function<void(std::vector<std::string>&)> edit;
    // Gets the values as read, the kit after they were applied and the kit as it was, so a check
    // can tell a value that was taken from one left alone.
    std::function<void(const KitFileValues&, const CalKit&, const CalKit& before)> check;
};

// Matches the start of a line, so a key carries its equals sign unless a whole group is meant:
// LLC_ drops every LLC line.
void Remove(std::vector<std::string>& lines, const std::string& key) {
    std::erase_if(lines, [&](const std::string& l) { return l.starts_with(key); });
}

// Swaps the whole line, so the new text has to repeat the key. If no line has the key, nothing is
// added.
void Replace(std::vector<std::string>& lines, const std::string& key, const std::string& line) {
    for (std::string& l : lines)
        if (l.starts_with(key)) l = line;
}

TEST(KitFile, LoadingTakesWhatIsThereAndLeavesTheRest) {
    CalKit saved = ArbitraryKit();
    saved.CalStdComment = "saved";
    saved.CalExtModelExpr = {"0.9", "-0.9", "0.1"};
    saved.CalExtModelType = {1, 2, 0};
    saved.CalExtModelDelay = {1e-12, 2e-12, 3e-12, 4e-12};
    saved.R_Load = 51;
    saved.LLCStandards = SimpleKit().LLCStandards;
    const LoadCase cases[] = {
        {"without the short's expression", [](auto& l) { Remove(l, "CalExtModelExpr2="); },
         [&](const KitFileValues& v, const CalKit& k, const CalKit& before) {
             EXPECT_TRUE(v.Standards[0].complete());
             // The standards are read in turn, each as type, expression and delay, up to the first
             // gap. The second one's type 2 comes before the gap and is taken; its delay 2e-12 and
             // the third one's "0.1" come after it and are not, although their lines are in the
             // file.
             EXPECT_FALSE(v.Standards[1].complete());
             EXPECT_FALSE(v.Standards[2].complete());
             EXPECT_EQ(k.CalExtModelType[0], 1);
             EXPECT_EQ(k.CalExtModelExpr[0], "0.9");
             EXPECT_EQ(k.CalExtModelDelay[0], 1e-12);
             EXPECT_EQ(k.CalExtModelType[1], 2);
             EXPECT_EQ(k.CalExtModelExpr[1], before.CalExtModelExpr[1]);
             EXPECT_EQ(k.CalExtModelDelay[1], before.CalExtModelDelay[1]);
             EXPECT_EQ(k.CalExtModelType[2], before.CalExtModelType[2]);
             EXPECT_EQ(k.CalExtModelExpr[2], before.CalExtModelExpr[2]);
             EXPECT_EQ(k.CalExtModelDelay[2], before.CalExtModelDelay[2]);
             EXPECT_EQ(k.CalExtModelThruTrans, saved.CalExtModelThruTrans); // read on
             EXPECT_EQ(k.CalExtModelDelay[kThruDelayIndex], 4e-12);
         }},
        {"the ideal model", [](auto& l) { Replace(l, "CalStandardModel=", "CalStandardModel=1"); },
         [](const KitFileValues&, const CalKit& k, const CalKit&) {
             EXPECT_EQ(k.CalStandardModel, 1);
             // The file has no line for this flag: it follows from model 1.
             EXPECT_TRUE(k.IdealStandards);
         }},
        {"an LLC standard switched on with 2", [](auto& l) { Replace(l, "LLC_on0=", "LLC_on0=2"); },
         [](const KitFileValues&, const CalKit& k, const CalKit&) {
             ASSERT_EQ(k.LLCStandards.size(), 3u);
             // A 2 counts as off, so the value is not taken as "anything but zero".
             EXPECT_FALSE(k.LLCStandards[0].on);
             EXPECT_TRUE(k.LLCStandards[2].on);
         }},
        {"ten LLC standards",
         [](auto& l) {
             // Three standards are saved, and indices 3 to 9 make ten. The added ones have just a
             // name and a capacitance, written without the padded number form.
             for (int j = 3; j < 10; ++j) {
                 const std::string n = std::to_string(j);
                 l.push_back("LLC_name" + n + "=C" + n);
                 l.push_back("LLC_C" + n + "=" + n + "e-12");
             }
         },
         [](const KitFileValues&, const CalKit& k, const CalKit&) {
             // Indices 8 and 9 are dropped without failing the load, and the missing ESR line of
             // index 7 gives an empty text.
             ASSERT_EQ(k.LLCStandards.size(), 8u);
             EXPECT_EQ(k.LLCStandards[7].Name, "C7");
             EXPECT_EQ(k.LLCStandards[7].C, 7e-12);
             EXPECT_EQ(k.LLCStandards[7].ESR_Expr, "");
         }},
        {"missing comment, load, velocity factor and LLC standards",
         [](auto& l) {
             Remove(l, "CalStdComment=");
             Remove(l, "R_Load=");
             Remove(l, "CVF=");
             Remove(l, "LLC_");
         },
         [](const KitFileValues& v, const CalKit& k, const CalKit& before) {
             EXPECT_FALSE(v.VelocityFactor);
             // Missing keys differ in effect: the comment is emptied and the LLC list cleared,
             // while R_Load keeps the 49.87 it had.
             EXPECT_EQ(k.CalStdComment, "");
             EXPECT_EQ(k.R_Load, before.R_Load);
             EXPECT_TRUE(k.LLCStandards.empty());
         }},
        {"lines in reverse order", [](auto& l) { std::reverse(l.begin(), l.end()); },
         [&](const KitFileValues&, const CalKit& k, const CalKit&) { ExpectSameKit(k, saved); }},
        {"values that cannot be read",
         [](auto& l) {
             Replace(l, "CalStandardModel=", "CalStandardModel=7");
             // The text has to be a number as a whole; it is refused rather than read as far as
             // its digits go.
             Replace(l, "DelayOpen=", "DelayOpen=12 ps");
             Replace(l, "CalExtModelType1=", "CalExtModelType1=3");
         },
         [](const KitFileValues& v, const CalKit& k, const CalKit& before) {
             EXPECT_EQ(k.CalStandardModel, before.CalStandardModel);
             EXPECT_EQ(k.DelayOpen, before.DelayOpen);
             // Type 3 is refused, and the gap it leaves in the first standard stops the reading of
             // the others too, so all three expressions stay as they were.
             EXPECT_FALSE(v.Standards[0].Type);
             EXPECT_EQ(k.CalExtModelExpr, before.CalExtModelExpr);
         }},
        {"single-byte micro sign of an older file",
         [](auto& l) { Replace(l, "LLC_name1=", "LLC_name1=1\xB5"); },
         [](const KitFileValues&, const CalKit& k, const CalKit&) {
             // A lone byte B5 is not valid UTF-8; loading turns it into C2 B5, the UTF-8 form of
             // the micro sign.
             EXPECT_EQ(k.LLCStandards[1].Name, "1\xC2\xB5");
         }},
    };
    const std::string folder = testenv::MakeTempFolder();
    WriteKitFile(folder + "saved.ckf", saved, 0.8);
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Read afresh for each case, so the edits of one don't reach the next.
        std::vector<std::string> lines = testenv::ReadLines(folder + "saved.ckf");
        c.edit(lines);
        std::string text;
        for (const std::string& l : lines)
            text += l + "\r\n";
        testenv::WriteFile(folder + "edited.ckf", text);
        std::optional<KitFileValues> v = ReadKitFile(folder + "edited.ckf");
        ASSERT_TRUE(v);
        // The kit loaded onto is SimpleKit: its model 0, comment and R_Load 49.87 differ from the
        // saved 2, "saved" and 51.
        const CalKit before = SimpleKit();
        CalKit k = before;
        double vf = 0.3;
        ApplyKitFileValues(*v, k, vf);
        c.check(*v, k, before);
    }
}

// Reading reports failure by an empty result and writing by an exception, so callers have to
// handle the two differently.
TEST(KitFile, MissingFileGivesNothingAndAFailedWriteThrows) {
    const std::string folder = testenv::MakeTempFolder();
    EXPECT_FALSE(ReadKitFile(folder + "none.ckf"));
    EXPECT_FALSE(ReadKitFile(""));
    EXPECT_THROW(WriteKitFile(folder + "no/such/folder/kit.ckf", SimpleKit(), 0.66),
                 core::SettingsWriteError);
}

} // namespace
