#include "core/help.h"
#include "platform/window_message.h"
#include "tests/app/created_main_window.h"
#include "tests/support/stand_in.h"

#include <QAction>
#include <QCoreApplication>

namespace {

using namespace core;

using MainHelp = CreatedMainWindow;

TEST_F(MainHelp, WithoutLinksFileTheBuiltInLinksFillTheHomeItems) {
    const char* captions[] = {"ZELK Software Download Page", "Talvor", "Marnet", "ZELK Newsgroup"};
    // The window has 14 link items but there are four built-in links, so items 0 to 3 show and 4
    // to 13 must stay hidden.
    for (int k = 0; k < 14; ++k) {
        EXPECT_EQ(form->HelpLinks[k]->isVisible(), k < 4) << k;
        if (k < 4) {
            EXPECT_EQ(form->HelpLinks[k]->text().toStdString(), captions[k]);
        }
    }
    EXPECT_TRUE(form->Home2->isVisible());

    testenv::StandIn xdgOpen("xdg-open", 0);
    form->HelpLinks[2]->trigger();
    EXPECT_EQ(xdgOpen.Recorded(),
              (std::vector<std::string>{"1", core::helpAddresses().DistributorHome}));
}

TEST_F(MainHelp, NewVersionQuestionAndCancel) {
    // Counted relative to this point, since boxes may already be recorded.
    const size_t before = answers.records().size();
    // Queued before the events are processed, because the handler asks during that call.
    answers.queueAnswer(mrCancel);
    platform::postMessage(form.get(), WM_NEW_VERSION, 0, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(answers.records().size(), before + 1);
    const MessageRequest& m = answers.records().back().message;
    EXPECT_EQ(m.text, "New ZELK Software Version available. Do you want to download?\r\n\r\n(You "
                      "can disable this automatic check under File-Software Updates...)");
    EXPECT_EQ(m.caption, "ZELK Software Updates Check");
    EXPECT_EQ(m.buttons, unsigned(mbOKCancel));
}

TEST_F(MainHelp, CloseIsRefusedWhileTheHelpDownloads) {
    help().Downloading = true;
    EXPECT_FALSE(form->FormCloseQuery());
    EXPECT_EQ(form->StatusText(), "Downloading PDF. Try again in a few minutes!");
    // Shared state; left set, it would refuse later close queries too.
    help().Downloading = false;
}

} // namespace
