/*
 * Tests the help dialog with real mouse clicks and a small web server in the same process.
 * Clicking the download label starts a transfer from the address in helpAddresses(), which each
 * test points at the server; the result is then read from the progress label, the files and
 * instrumentSettings(). Server, dialog and download all depend on the event loop, so waiting has
 * to keep it running. Settings, addresses and the prompt are global, and the fixture prepares them
 * before it creates the dialog.
 */
#include "core/help.h"
#include "core/help_dialog.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "tests/support/test_env.h"

#include <QHostAddress>
#include <QProgressBar>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace core;

// A web server on loopback: "/ZELK_HELP.pdf" is a whole file, "/slow.pdf" announces 10 MB,
// sends 64 kB and then stalls, anything else is "404 Not Found".
class LoopbackServer {
public:
    LoopbackServer() {
        // Port 0 lets the system pick a free port, which Url then reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the loop empties the queue.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // Passing s as the context ends this connection when the socket is deleted, so
                // Answer gets no dead pointer.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Answer(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    // The server sends these 300,004 bytes and the test compares the saved file with them, so both
    // sides share one definition.
    static QByteArray Body() { return QByteArray(300000, 'p').prepend("%PDF"); }

private:
    void Answer(QTcpSocket* s) {
        const QByteArray request = s->readAll();
        // The blank after the path makes the match exact; a longer path falls through to 404.
        if (request.startsWith("GET /ZELK_HELP.pdf ")) {
            const QByteArray body = Body();
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
            // Qt closes the socket only after the waiting bytes have been sent, so the body is not
            // cut off.
            s->disconnectFromHost();
        } else if (request.startsWith("GET /slow.pdf ")) {
            // The announced length is not reached and the socket stays open, which keeps the
            // download running until it is aborted.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n" +
                     QByteArray(65536, 's'));
        } else {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        }
    }
    QTcpServer server_;
};

class HelpDialog : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::UseFreshProgramFolder();
        instrumentSettings() = InstrumentSettings{};
        instrumentSettings().HelpByExe = 1;
        previous = SetPrompt(&answers);
        // The addresses are saved before a test replaces them, so TearDown can put them back.
        savedAddresses = helpAddresses();
        CreateFCHelp();
        f = FCHelp();
        f->show();
    }
    void TearDown() override {
        // The dialog goes first, while the prompt and the addresses it may use are still in place.
        DestroyFCHelp();
        helpAddresses() = savedAddresses;
        SetPrompt(previous);
    }
    std::string Progress() const { return f->LP->text().toStdString(); }
    bool WaitForProgress(const std::string& part) {
        // qWaitFor processes events while it waits, which the server in this thread needs in order
        // to answer. It gives up after 10 seconds.
        return QTest::qWaitFor([&] { return Progress().find(part) != std::string::npos; }, 10000);
    }

    std::string folder;
    ScriptedPrompt answers;
    Prompt* previous = nullptr;
    HelpAddresses savedAddresses;
    TFCHelp* f = nullptr;
    LoopbackServer server;
};

TEST_F(HelpDialog, ProgressTextRoundsHalvesToEven) {
    // The total comes first, then the amount received. 20480.5 and 1234.5 round down to even
    // numbers; below, 1.5 and 2.5 both become 2.
    EXPECT_EQ(DownloadProgressText(20480500, 1234500),
              "1234 kB of 20480 kB downloaded.\rClick to ABORT download!");
    EXPECT_EQ(DownloadProgressText(1500, 2500),
              "2 kB of 2 kB downloaded.\rClick to ABORT download!");
}

TEST_F(HelpDialog, ShowsTheStoredChoiceAndBrowseLabels) {
    EXPECT_TRUE(f->R_VH->isChecked());
    EXPECT_FALSE(f->LMS->isVisible());                                // no WinHelp here
    EXPECT_EQ(f->LViewer->text().toStdString(), "browse for viewer"); // "viewhlp.exe" is missing
    EXPECT_EQ(instrumentSettings().HelpViewer, "");
    EXPECT_EQ(f->LPDF->text().toStdString(), "browse for PDF");
    EXPECT_EQ(f->findChild<QObject*>("LVH"), nullptr); // the viewer download is not offered

    // The answer has to be queued before the click, because the file question comes up while the
    // click is handled.
    answers.queueFile(folder + "manual.pdf");
    QTest::mouseClick(f->LPDF, Qt::LeftButton);
    EXPECT_EQ(instrumentSettings().HelpPDF, folder + "manual.pdf");
    EXPECT_EQ(instrumentSettings().HelpByExe, 2);
    EXPECT_TRUE(f->R_PDF->isChecked());
    EXPECT_EQ(f->LPDF->text().toStdString(), "manual.pdf");
    f->R_VH->click();
    EXPECT_EQ(instrumentSettings().HelpByExe, 1);
    // Choosing the viewer by hand stores its bare name, although the setting was empty when the
    // dialog opened.
    EXPECT_EQ(instrumentSettings().HelpViewer, "viewhlp.exe");
}

TEST_F(HelpDialog, DownloadedPdfBecomesTheHelp) {
    helpAddresses().HelpPdf = server.Url("/ZELK_HELP.pdf");
    QTest::mouseClick(f->L_D_PDF, Qt::LeftButton);
    // The click returns while the transfer is still running.
    EXPECT_TRUE(help().Downloading);
    ASSERT_TRUE(WaitForProgress("Download successful!")) << Progress();
    EXPECT_FALSE(help().Downloading);
    EXPECT_EQ(testenv::ReadFile(folder + "ZELK_HELP.pdf"), LoopbackServer::Body().toStdString());
    // The finished file has left the tmp folder for the program folder, so no second copy remains.
    EXPECT_FALSE(testenv::FileExists(folder + "tmp/ZELK_HELP.pdf"));
    EXPECT_EQ(instrumentSettings().HelpPDF, folder + "ZELK_HELP.pdf");
    EXPECT_EQ(instrumentSettings().HelpByExe, 2);
    EXPECT_TRUE(f->R_PDF->isChecked());
    EXPECT_EQ(f->LPDF->text().toStdString(), "ZELK_HELP.pdf");
    EXPECT_EQ(f->PB->value(), 0);
}

TEST_F(HelpDialog, AbortAndServerErrorLeaveTheSettings) {
    for (const char* path : {"/slow.pdf", "/missing.pdf"}) {
        const bool slow = std::string(path) == "/slow.pdf";
        helpAddresses().HelpPdf = server.Url(path);
        // Without this, the second round would find the first round's error text at once and not
        // wait for its own.
        f->LP->clear();
        QTest::mouseClick(f->L_D_PDF, Qt::LeftButton);
        if (slow) {
            // 10,000,000 bytes are 10000 kB. The label shows a line feed where
            // DownloadProgressText returns a carriage return.
            ASSERT_TRUE(WaitForProgress("kB of 10000 kB downloaded.\nClick to ABORT download!"))
                << Progress();
            // The address is kept to show that the second click neither replaces nor restarts the
            // running download.
            const TDownloadThread* running = f->DownloadThread.get();
            QTest::mouseClick(f->L_D_PDF, Qt::LeftButton); // a second click starts nothing
            EXPECT_EQ(f->DownloadThread.get(), running);
            QTest::mouseClick(f->LP, Qt::LeftButton);
        }
        ASSERT_TRUE(WaitForProgress("Download aborted or error!")) << path << Progress();
        EXPECT_FALSE(help().Downloading);
        EXPECT_EQ(f->DownloadThread, nullptr);
        EXPECT_EQ(instrumentSettings().HelpByExe, 1) << path;
        EXPECT_EQ(instrumentSettings().HelpPDF, "");
        EXPECT_FALSE(testenv::FileExists(folder + "ZELK_HELP.pdf"));
        EXPECT_FALSE(testenv::FileExists(folder + "tmp/ZELK_HELP.pdf"));
    }
}

} // namespace
