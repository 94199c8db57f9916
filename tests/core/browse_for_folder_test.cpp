// The folder browser: through a scripted prompt (tests, unattended runs) and through the
// window system's folder dialog, driven from its own event loop.
#include "core/browse_for_folder.h"
#include "core/prompt.h"
#include "tests/support/test_env.h"
#include "tests/support/when_shown.h"

#include <QFileDialog>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace {

using namespace core;

// A folder path longer than the 260 characters of the old shell buffer.
std::string LongFolder() {
    std::string path = testenv::MakeTempFolder();
    while (path.size() <= 300)
        path += std::string(40, 'd') + "/";
    std::filesystem::create_directories(path);
    return path.substr(0, path.size() - 1);
}

TEST(BrowseForFolder, ScriptedAnswers) {
    ScriptedPrompt script;
    ScopedPrompt use(script);
    const std::string longFolder = LongFolder();
    struct Case {
        std::string answer; // empty: cancelled
        std::string initialDir;
        bool newFolder;
        std::string dir;
        std::string start;
    } cases[] = {
        {"", "/tmp", true, "", "/tmp"},
        {"/home/user/cal", "", false, "/home/user/cal", ""},
        {longFolder, "C:\\data\\cal", true, longFolder, "C:/data/cal"},
    };
    for (const auto& c : cases) {
        script.queueFile(c.answer);
        std::string dir = "old";
        BrowseForFolder("Choose a folder", c.initialDir, c.newFolder, dir);
        EXPECT_EQ(dir, c.dir);
        const auto& r = script.records().back();
        EXPECT_EQ(r.kind, ScriptedPrompt::Kind::ChooseFolder);
        EXPECT_EQ(r.file.title, "Choose a folder");
        EXPECT_EQ(r.file.initialDir, c.start);
        EXPECT_EQ(r.newFolderButton, c.newFolder);
    }
    // Unscripted (an unattended run): cancelled.
    std::string dir = "old";
    BrowseForFolder("Choose a folder", "", true, dir);
    EXPECT_EQ(dir, "");
}

// Works the folder dialog once it shows.
void WhenFolderDialogShows(std::function<void(QFileDialog&)> work) {
    testenv::WhenShown<QFileDialog>(std::move(work));
}

TEST(BrowseForFolder, FolderDialogOfTheWindowSystem) {
    Prompt* previous = SetPrompt(&DialogPrompt());
    const std::string longFolder = LongFolder();
    const std::string parent = longFolder.substr(0, longFolder.find_last_of('/'));

    // A chosen folder comes back whole; the dialog starts in InitialDir and shows folders only.
    QString startedIn;
    bool dirsOnly = false;
    WhenFolderDialogShows([&](QFileDialog& d) {
        startedIn = d.directory().absolutePath();
        dirsOnly =
            d.fileMode() == QFileDialog::Directory && d.testOption(QFileDialog::ShowDirsOnly);
        d.selectFile(QString::fromStdString(longFolder));
        static_cast<QDialog&>(d).accept(); // the dialog's own check of the choice runs
    });
    std::string dir;
    BrowseForFolder("Pick", parent, true, dir);
    EXPECT_EQ(dir, longFolder);
    EXPECT_EQ(startedIn.toStdString(), parent);
    EXPECT_TRUE(dirsOnly);

    // Without the new-folder button there is no way to make one; cancel empties Dir.
    bool newFolderOffered = true;
    WhenFolderDialogShows([&](QFileDialog& d) {
        auto* button = d.findChild<QWidget*>(QStringLiteral("newFolderButton"));
        newFolderOffered = !d.testOption(QFileDialog::ReadOnly) ||
                           (button && button->isVisible() && button->isEnabled());
        d.reject();
    });
    dir = "old";
    BrowseForFolder("Pick", parent, false, dir);
    EXPECT_FALSE(newFolderOffered);
    EXPECT_EQ(dir, "");

    SetPrompt(previous);
}

} // namespace
