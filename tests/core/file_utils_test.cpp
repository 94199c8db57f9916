/*
 * Tests the file helpers: splitting and changing names, matching masks, listing folders,
 * converting and reading file times, reading a bitmap's size and appending lines. The name
 * functions are driven by tables of inputs and expected results, while the others work on files
 * made in temporary folders. Paths may use either separator, and masks follow Windows rules on a
 * file system that has its own. For failing input, the tests also check what happens to the output
 * arguments and lists.
 */
#include "core/file_utils.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

using namespace core;

// One path with the results expected from FileNameOnly, FileNameLower and BaseFileName.
struct PathCase {
    const char* path;
    const char* nameOnly;
    const char* lower;
    const char* base;
};

class FileNameTable : public testing::TestWithParam<PathCase> {};

TEST_P(FileNameTable, SplitsName) {
    const PathCase c = GetParam();
    EXPECT_EQ(FileNameOnly(c.path), c.nameOnly);
    EXPECT_EQ(FileNameLower(c.path), c.lower);
    EXPECT_EQ(BaseFileName(c.path), c.base);
}

// The last separator of either kind ends the folder part, so "mixed/dir\Name" gives "Name". The
// base name loses only its last extension: "Cal.Short.CAL" becomes "Cal.Short". A path that ends
// in a separator has an empty name.
INSTANTIATE_TEST_SUITE_P(Cases, FileNameTable,
                         testing::Values(PathCase{"C:\\data\\x.s2p", "x.s2p", "x.s2p", "x"},
                                         PathCase{"x.s2p", "x.s2p", "x.s2p", "x"},
                                         PathCase{"C:\\data\\", "", "", ""},
                                         PathCase{"/home/u/Cal.Short.CAL", "Cal.Short.CAL",
                                                  "cal.short.cal", "Cal.Short"},
                                         PathCase{"/a.b/file", "file", "file", "file"},
                                         PathCase{"mixed/dir\\Name", "Name", "name", "Name"},
                                         PathCase{"", "", "", ""}));

TEST(ReplaceExt, LooksForTheExtensionInTheFileNameOnly) {
    // Backslashes come back as forward slashes. A trailing dot counts as an empty extension, so
    // "dir\x." gives "dir/x.cal" and not "dir/x..cal".
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\a.b\\file", "C:/a.b/file.cal"}, // the folder's dot is not the extension
        {"/a.b/file", "/a.b/file.cal"},
        {"x.s2p", "x.cal"},
        {"/d/x.y.s2p", "/d/x.y.cal"},
        {"name", "name.cal"},
        {"dir\\x.", "dir/x.cal"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(ReplaceExt(in, "cal"), out) << in;
}

TEST(MakeFileMask, FolderStarAndExtension) {
    EXPECT_EQ(MakeFileMask("C:\\data\\x.s2p"), "C:/data/*.s2p");
    EXPECT_EQ(MakeFileMask("/home/u/meas.a.s1p"), "/home/u/*.s1p");
    // Without an extension the mask is a bare "*"; the dot in the folder name must not be taken
    // for one.
    EXPECT_EQ(MakeFileMask("/a.b/noext"), "/a.b/*");
    EXPECT_EQ(MakeFileMask("x.v1b"), "*.v1b");
}

// Case is ignored and the mask has to cover the whole name, so "a.s2px" fails "*.s2p". As on
// Windows, "*.*" also takes names without a dot, and "debug.*" takes plain "debug".
TEST(MatchesFileMask, WindowsMeaning) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"a.s2p", "*.*", true},     {"noext", "*.*", true},        {"a.S2P", "*.s2p", true},
        {"a.s2p", "*.S2P", true},   {"a.s1p", "*.s2p", false},     {"a.s2px", "*.s2p", false},
        {"x.s2p", "?.s2p", true},   {"xy.s2p", "?.s2p", false},    {"debug.txt", "debug.*", true},
        {"debug", "debug.*", true}, {"debugx", "debug.*", false},  {"abc", "*", true},
        {"a.b.c", "*.c", true},     {"Cal1.cal", "cal*.CAL", true}};
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.match) << c.name << " / " << c.mask;
}

class FileListTest : public testing::Test {
protected:
    void SetUp() override {
        // The files are created out of order, so the sorted results below cannot simply repeat the
        // order of creation.
        dir = testenv::MakeTempFolder();
        for (const char* n : {"b.s2p", "a.S2P", "c.txt", ".hidden.s2p", "noext"})
            testenv::WriteFile(dir + n, "x");
        // This folder's name matches "*.s2p", which shows whether a listing tells folders from
        // files.
        std::filesystem::create_directory(dir + "sub.s2p");
    }
    std::string dir;
};

TEST_F(FileListTest, ListFilesGivesMatchingFileNamesWithoutFolders) {
    // The existing entry shows that results are appended to the list and that sorting does not
    // move what was there before.
    std::vector<std::string> list{"kept"};
    ListFiles(dir, "*.s2p", list);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", ".hidden.s2p", "a.S2P", "b.s2p"}));
    list.clear();
    // Hidden files are listed here without being asked for, unlike in AddFilesToList, which needs
    // faHidden.
    ListFiles(dir, "*.*", list);
    EXPECT_EQ(list, (std::vector<std::string>{".hidden.s2p", "a.S2P", "b.s2p", "c.txt", "noext"}));
}

TEST_F(FileListTest, BackslashFolderIsAccepted) {
    std::string win = dir;
    for (char& c : win)
        if (c == '/') c = '\\';
    std::vector<std::string> list;
    ListFiles(win, "*.TXT", list);
    EXPECT_EQ(list, (std::vector<std::string>{"c.txt"}));
}

TEST_F(FileListTest, AddFilesToListFollowsAttributes) {
    std::vector<std::string> list;
    // With attributes 0, hidden files and folders are left out. The entries carry the folder path,
    // whereas ListFiles gives bare names.
    AddFilesToList(dir + "*.s2p", 0, list);
    EXPECT_EQ(list, (std::vector<std::string>{dir + "a.S2P", dir + "b.s2p"}));
    list.clear();
    // The flags widen the selection: the plain files stay in the list beside the hidden file and
    // the folder.
    AddFilesToList(dir + "*.s2p", faDirectory | faHidden, list);
    EXPECT_EQ(list, (std::vector<std::string>{dir + ".hidden.s2p", dir + "a.S2P", dir + "b.s2p",
                                              dir + "sub.s2p"}));
}

TEST_F(FileListTest, NothingMatchingLeavesListUnchanged) {
    std::vector<std::string> list{"one", "two"};
    AddFilesToList(dir + "*.cal", faFilesOnly, list);
    // A folder that does not exist counts as one without matches.
    AddFilesToList(dir + "missing/*.*", faFilesOnly, list);
    EXPECT_EQ(list, (std::vector<std::string>{"one", "two"}));
}

// Sets TZ for the lifetime of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // The old value is copied into old_ before setenv runs, because the pointer from getenv
        // may not stay valid after it.
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        // The C library reads TZ into its own state here; local time conversions might otherwise
        // use the former zone.
        tzset();
    }
    ~ScopedTimeZone() {
        // An unset TZ differs from an empty one, so a variable that was absent is removed again
        // instead of being set to "".
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST(UnixTimeToDateTime, DaysSince1899InLocalTime) {
    {
        // The inner block restores the zone before plusOne stores it, so the two objects do not
        // overlap.
        ScopedTimeZone utc("UTC0");
        // 25569 is the number of days from 30 December 1899 to 1 January 1970, where Unix time
        // starts.
        EXPECT_DOUBLE_EQ(UnixTimeToDateTime(0, 0), 25569.0);
        // 2 days, 12 hours and 1.5 s later; nanoseconds below a millisecond are dropped.
        EXPECT_DOUBLE_EQ(UnixTimeToDateTime(2 * 86400 + 43200 + 1, 500'999'999),
                         25571.5 + 1500.0 / 86'400'000.0);
        EXPECT_DOUBLE_EQ(UnixTimeToDateTime(-86400, 0), 25568.0);
    }
    ScopedTimeZone plusOne("XXX-1"); // one hour east of UTC
    // POSIX counts zone offsets westwards, so "-1" lies east, and local time at Unix time 0 is
    // 01:00, or 1/24 day later.
    EXPECT_DOUBLE_EQ(UnixTimeToDateTime(0, 0), 25569.0 + 1.0 / 24.0);
}

TEST(GetFileTimes, ReadsTimesOfAFile) {
    const std::string name = testenv::MakeTempFolder() + "t.dat";
    testenv::WriteFile(name, "data");
    const double now = UnixTimeToDateTime(std::time(nullptr), 0);
    // A time that GetFileTimes failed to write would stay at -1 and fail the comparisons below.
    double c = -1, m = -1, a = -1;
    ASSERT_TRUE(GetFileTimes(name, c, m, a));
    // Five seconds expressed in days, which allows for coarse time stamps and for the time between
    // writing the file and reading the clock.
    const double tolerance = 5.0 / 86400.0;
    EXPECT_NEAR(m, now, tolerance);
    EXPECT_NEAR(a, now, tolerance);
    // A file system without creation times leaves 0.
    if (c != 0.0) {
        EXPECT_NEAR(c, now, tolerance);
    }
}

TEST(GetFileTimes, MissingFileGivesFalseAndZeros) {
    // Starting from 1 proves that the zeros are written on failure and are not left over.
    double c = 1, m = 1, a = 1;
    EXPECT_FALSE(GetFileTimes(testenv::MakeTempFolder() + "none", c, m, a));
    EXPECT_EQ(c, 0.0);
    EXPECT_EQ(m, 0.0);
    EXPECT_EQ(a, 0.0);
}

// Builds the 54 bytes of a bitmap's file header (14) and info header (40). Only the signature, the
// width at offset 18 and the height at offset 22 are filled in.
std::string BmpHeader(int32_t width, int32_t height) {
    std::string h(54, '\0');
    h[0] = 'B';
    h[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        // The sizes are stored low byte first. 640 is 0x280 and gives 80 02 00 00; -480 becomes
        // 0xFFFFFE20 as unsigned and gives 20 FE FF FF.
        h[18 + i] = static_cast<char>((static_cast<uint32_t>(width) >> (8 * i)) & 0xFF);
        h[22 + i] = static_cast<char>((static_cast<uint32_t>(height) >> (8 * i)) & 0xFF);
    }
    return h;
}

TEST(ReadBMPSize, ReadsSignedSizesFromTheInfoHeader) {
    const std::string dir = testenv::MakeTempFolder();
    // A negative height marks a bitmap stored from the top row down, and the sign has to reach the
    // caller.
    testenv::WriteFile(dir + "s.bmp", BmpHeader(640, -480) + std::string(100, '\x7f'));
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(ReadBMPSize(dir + "s.bmp", w, h, error)) << error;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, -480);
}

TEST(ReadBMPSize, MissingOrShortFileIsAnError) {
    const std::string dir = testenv::MakeTempFolder();
    // The first 30 bytes still contain both sizes, so the refusal comes from the incomplete header
    // and not from missing values.
    testenv::WriteFile(dir + "short.bmp", BmpHeader(1, 2).substr(0, 30));
    // These values must survive both failures, since the sizes are written only on success.
    int w = 7, h = 8;
    std::string error;
    EXPECT_FALSE(ReadBMPSize(dir + "none.bmp", w, h, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(ReadBMPSize(dir + "short.bmp", w, h, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 8);
}

TEST(AppendLineToFile, CreatesAppendsAndNeverTruncates) {
    const std::string dir = testenv::MakeTempFolder();
    const std::string name = dir + "statistics";
    AppendLineToFile(name, "first");
    AppendLineToFile(name, "second");
    // AppendLineToFile adds the CR LF itself and creates the file on the first call.
    EXPECT_EQ(testenv::ReadFile(name), "first\r\nsecond\r\n");
    // A target that cannot be appended to is left alone, and nothing is raised.
    std::filesystem::create_directory(dir + "folder");
    AppendLineToFile(dir + "folder", "x");
    AppendLineToFile(dir + "missing/sub/file", "x");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "folder"));
    // Missing parent folders are not created on the way to the file.
    EXPECT_FALSE(testenv::FileExists(dir + "missing"));
    EXPECT_EQ(testenv::ReadFile(name), "first\r\nsecond\r\n");
}

} // namespace
