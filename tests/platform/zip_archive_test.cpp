/*
 * Tries zip unpacking against hostile names, links and damaged data, and packing against a source
 * that is not there. WriteRawArchive builds the input archives with libzip itself; the extraction
 * tests then unpack them into a target below a temporary base folder. They check the returned flag
 * and error text together with what is on disk afterwards, since a refusal must also leave no
 * files behind.
 */
#include "platform/zip_archive.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Writes an archive with the given entry names and contents straight through libzip, so that
// names the packer would never write can be tried.
void WriteRawArchive(const std::string& zipName,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
    int code = 0;
    zip_t* za = zip_open(zipName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, content] : entries) {
        // A name ending in a slash becomes a folder entry, and its content is ignored.
        if (!name.empty() && name.back() == '/') {
            ASSERT_GE(zip_dir_add(za, name.c_str(), ZIP_FL_ENC_RAW), 0) << name;
            continue;
        }
        // The last argument 0 leaves the buffer with the caller, and libzip reads it only in
        // zip_close. The strings in entries must therefore stay alive until then.
        zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW), 0) << name;
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Two dots count only as a whole path component, so "a..b/c" passes while "sub/.." is refused
// although it would stay inside. Both slash kinds separate components, and a drive letter is
// refused even without a slash after it.
TEST(IsSafeZipEntryName, Table) {
    const std::pair<const char*, bool> cases[] = {
        {"file.txt", true},      {"sub/file.txt", true},
        {"sub\\file.txt", true}, {"a..b/c", true},
        {"dir/", true},          {"../evil", false},
        {"/etc/evil", false},    {"\\evil", false},
        {"C:\\evil", false},     {"c:evil", false},
        {"a/../../evil", false}, {"a\\..\\..\\evil", false},
        {"sub/..", false},       {"", false}};
    for (auto [name, safe] : cases)
        EXPECT_EQ(platform::IsSafeZipEntryName(name), safe) << name;
}

class ExtractTest : public testing::Test {
protected:
    void SetUp() override {
        base = testenv::MakeTempFolder();
        // Paths are joined by plain concatenation, so folder names end in a slash. The target
        // itself is not created here.
        target = base + "target/";
        zip = base + "a.zip";
    }
    bool NothingOutside() {
        // The walk starts at the base, so it covers the target as well as its neighbours.
        for (const auto& e : fs::recursive_directory_iterator(base))
            if (e.path().filename() == "evil.txt") return false;
        return true;
    }
    std::string base, target, zip;
};

TEST_F(ExtractTest, EntriesEscapingTheFolderAreRefusedAndNothingIsWritten) {
    const char* bad[] = {"../evil.txt", "sub/../../evil.txt", "a\\..\\..\\evil.txt",
                         "/tmp/evil.txt", "C:\\evil.txt"};
    for (const char* name : bad) {
        // The good entry comes first: an extractor that checked names while unpacking would
        // already have written good.txt before meeting the bad one.
        WriteRawArchive(zip, {{"good.txt", "fine"}, {name, "bad"}});
        std::string error;
        EXPECT_FALSE(platform::ExtractZipArchive(zip, target, error)) << name;
        EXPECT_NE(error.find("Unsafe"), std::string::npos) << error;
        EXPECT_FALSE(testenv::FileExists(target + "good.txt")) << "refused as a whole: " << name;
        EXPECT_TRUE(NothingOutside()) << name;
    }
}

TEST_F(ExtractTest, LinkInTheTargetFolderCannotCarryFilesOut) {
    fs::create_directories(target);
    fs::create_directories(base + "elsewhere");
    // The entry name below has no dots or root and passes as a name; only the link on disk leads
    // out of the target.
    fs::create_directory_symlink(base + "elsewhere", target + "link");
    WriteRawArchive(zip, {{"link/evil.txt", "bad"}});
    std::string error;
    EXPECT_FALSE(platform::ExtractZipArchive(zip, target, error));
    EXPECT_FALSE(testenv::FileExists(base + "elsewhere/evil.txt"));
}

TEST_F(ExtractTest, FoldersAndBackslashNamesAreUnpackedInside) {
    // The entry "./" stands for the target itself and must not be an error. The content of c.txt
    // starts with a zero byte, so its length is given explicitly.
    WriteRawArchive(zip, {{"empty/", ""},
                          {"./", ""},
                          {"sub/a.txt", "A"},
                          {"win\\b.txt", "B"},
                          {"c.txt", std::string("\0\1\2", 3)}});
    std::string error;
    ASSERT_TRUE(platform::ExtractZipArchive(zip, target, error)) << error;
    EXPECT_TRUE(fs::is_directory(target + "empty"));
    EXPECT_EQ(testenv::ReadFile(target + "sub/a.txt"), "A");
    EXPECT_EQ(testenv::ReadFile(target + "win/b.txt"), "B");
    EXPECT_EQ(testenv::ReadFile(target + "c.txt"), std::string("\0\1\2", 3));
    // No temporary files are left behind.
    int count = 0;
    for (const auto& e : fs::recursive_directory_iterator(target))
        if (e.is_regular_file()) ++count;
    // The three files are sub/a.txt, win/b.txt and c.txt; folders are not counted.
    EXPECT_EQ(count, 3);
}

TEST_F(ExtractTest, DamagedArchiveIsAnError) {
    WriteRawArchive(zip, {{"data.bin", std::string(5000, 'x') + "tail"}});
    std::string bytes = testenv::ReadFile(zip);
    // Spoil the stored data (the entry's data follow its 30-byte local header and name).
    bytes[30 + 8 + 2] = static_cast<char>(bytes[30 + 8 + 2] ^ 0x55);
    testenv::WriteFile(zip, bytes);
    std::string error;
    EXPECT_FALSE(platform::ExtractZipArchive(zip, target, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(testenv::FileExists(target + "data.bin"));
}

TEST(WriteZipArchive, UnreadableSourceIsAnError) {
    const std::string base = testenv::MakeTempFolder();
    std::string error;
    EXPECT_FALSE(platform::WriteZipArchive(base + "x.zip", {{"a", base + "missing"}}, error));
    EXPECT_FALSE(error.empty());
    // A failed run must not leave a partial archive under the final name.
    EXPECT_FALSE(testenv::FileExists(base + "x.zip"));
}

} // namespace
