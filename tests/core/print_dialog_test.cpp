// The print dialog, headless: the page it composes (pixel probes at the text places), its
// settings stored at every change, printing to a PDF printer, saving pictures through the
// prompt, and its bounds and maximized state.
#include "core/common_settings.h"
#include "core/paths_file.h"
#include "core/print_dialog.h"
#include "core/print_page.h"
#include "core/prompt.h"
#include "core/window_positions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace core;

// A window side that gives two flat diagrams and readouts.
class FakeWindow : public PrintWindow {
public:
    // Each part gets a colour of its own: green and dark blue blocks, a red readout, a magenta
    // velocity text. A probe for one exact colour on the composed page then identifies the part.
    // The velocity text is empty unless set, which stands for a page without a "vf = " line.
    PrintSource CaptureDiagramImages() override {
        PrintSource s;
        s.RectImage = QImage(1024, 768, QImage::Format_RGB32);
        s.RectImage.fill(Qt::white);
        Block(s.RectImage, QColor(0, 200, 0));
        s.PolarImage = QImage(1024, 768, QImage::Format_RGB32);
        s.PolarImage.fill(Qt::white);
        Block(s.PolarImage, QColor(0, 0, 200));
        s.ReadoutTexts[0] = "1.000 MHz";
        s.ReadoutTexts[1] = "-3.01 dB";
        s.TraceEnabled[1] = true;
        s.TraceColors[1] = QColor(255, 0, 0);
        s.VelocityText = velocity;
        s.VelocityColor = QColor(255, 0, 255);
        return s;
    }
    std::string velocity;

private:
    // A diagram on its white (transparent) background.
    static void Block(QImage& image, const QColor& c) {
        // The block starts 100 pixels in from the left and top, so the step from white to colour
        // between rows 99 and 100 reveals where the page put the diagram's origin.
        QPainter p(&image);
        p.fillRect(100, 100, 800, 500, c);
    }
};

// Bounding box of the pixels of colour c in the rows y0..y1.
QRect Extent(const QImage& page, int y0, int y1, QRgb c, bool exact = true) {
    // Starts as a null rectangle, which united() ignores, so the result stays empty when nothing
    // matches. With exact off, c is not looked at and any pixel that isn't white counts; this
    // suits text whose smoothed edges are not in the pure colour. Rows past the bottom of the page
    // are skipped.
    QRect r;
    for (int y = y0; y <= y1 && y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = page.pixel(x, y);
            const bool hit = exact ? p == c : p != qRgb(255, 255, 255);
            if (hit) r = r.united(QRect(x, y, 1, 1));
        }
    return r;
}

// Dialogs write their changes straight into the global settings, window positions and paths, so
// the fixture copies all three before a test and puts them back afterwards. A dialog local to a
// test body is destroyed before TearDown(), so whatever it stores on closing is undone too.
class PrintDialog : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings_ = printSettings();
        savedPositions_ = windowPositions();
        savedPaths_ = paths();
        // The window is registered by pointer, hence the reset to nullptr in TearDown(), before
        // window_ goes away.
        SetPrintWindow(&window_);
        // With PDF output to a file in the temporary folder, the tests need no real printer.
        CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
        CurrentPrinter().setOutputFileName(dir_.path() + "/out.pdf");
    }
    void TearDown() override {
        SetPrintWindow(nullptr);
        printSettings() = savedSettings_;
        windowPositions() = savedPositions_;
        paths() = savedPaths_;
    }

    FakeWindow window_;
    QTemporaryDir dir_;
    ScriptedPrompt prompt_;
    // Must be declared after prompt_: members are destroyed in reverse order, so the previous
    // prompt is back in place before the scripted one is gone.
    ScopedPrompt use_{prompt_};
    PrintSettings savedSettings_;
    WindowPositionTable savedPositions_;
    TPaths savedPaths_;
};

TEST_F(PrintDialog, ComposesThePage) {
    PrintSettings s;
    s.PComment = "DUT 7";
    s.PMSize = 12;
    PrintSource src = window_.CaptureDiagramImages();
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QImage page = ComposePage(src, s, 12, when, QColor(0, 0, 255));
    ASSERT_EQ(page.size(), QSize(1024, 12 + 1571));
    // The diagrams: the rectangular one above the polar one.
    EXPECT_EQ(page.pixel(100, 45 + 100), qRgb(0, 200, 0));
    // Row 99 of the diagram is still white and row 100 is coloured, which fixes its top at exactly
    // row 45 of the page.
    EXPECT_EQ(page.pixel(100, 45 + 99), qRgb(255, 255, 255));
    // 813 is 45 + 768: the polar diagram follows directly below the rectangular one.
    EXPECT_EQ(page.pixel(100, 813 + 100), qRgb(0, 0, 200));
    EXPECT_EQ(page.pixel(100, 813 + 99), qRgb(255, 255, 255));
    // Title in the caption colour at (43, 10), comment in black at (43, 30).
    const QRect title = Extent(page, 10, 28, qRgb(0, 0, 255));
    ASSERT_FALSE(title.isEmpty());
    // The few pixels of play allow for the blank space a glyph may have on its left, which depends
    // on the font.
    EXPECT_GE(title.left(), 43);
    EXPECT_LE(title.left(), 46);
    EXPECT_GE(title.top(), 10);
    const QRect comment = Extent(page, 30, 44, 0, false);
    ASSERT_FALSE(comment.isEmpty());
    EXPECT_GE(comment.left(), 43);
    EXPECT_LE(comment.left(), 46);
    // Signature ends at 981, time and date start at 43, both at height - 22.
    const int y = page.height() - 22;
    // One box spans the whole bottom band, so its left end belongs to the time and date and its
    // right end to the signature.
    const QRect bottomRight = Extent(page, y, page.height() - 1, 0, false);
    ASSERT_FALSE(bottomRight.isEmpty());
    EXPECT_LE(bottomRight.right(), 981);
    EXPECT_GE(bottomRight.right(), 975);
    EXPECT_GE(bottomRight.left(), 43);
    EXPECT_LE(bottomRight.left(), 46);
    // Time and date are joined by four blanks that belong to the time part, so they remain when
    // the date is switched off.
    EXPECT_EQ(PageTimeText(when, true, true), "05:06:07    04.03.2026");
    EXPECT_EQ(PageTimeText(when, false, true), "04.03.2026");
    EXPECT_EQ(PageTimeText(when, true, false), "05:06:07    ");
    // No "vf = " without a trace showing its own time-domain response.
    EXPECT_TRUE(Extent(page, page.height() - 55, page.height() - 40, qRgb(255, 0, 255)).isEmpty());
    // The velocity text is the one input that differs between the two pages, so magenta pixels in
    // this band can come from nothing else.
    src.VelocityText = "vf = 0.66";
    const QImage withVf = ComposePage(src, s, 12, when, QColor(0, 0, 255));
    const QRect vf = Extent(withVf, withVf.height() - 55, withVf.height() - 40, qRgb(255, 0, 255));
    ASSERT_FALSE(vf.isEmpty());
    EXPECT_LE(vf.right(), 981);
    // The trace's readout is drawn in its colour.
    EXPECT_FALSE(Extent(page, 0, page.height() - 1, qRgb(255, 0, 0)).isEmpty());
}

TEST_F(PrintDialog, PrintsToPdfAndKeepsCopies) {
    printSettings().PCopies = 3;
    // "x" is no number: one copy is printed and the stored count stays at 3. An empty title is
    // stored empty, while the print job gets the name "ZELK print" instead.
    struct Case {
        const char* copiesText;
        const char* title;
        int copies;
        int storedCopies;
        const char* jobTitle;
    } cases[] = {
        {"2", "Filter", 2, 2, "Filter"},
        {"x", "", 1, 3, "ZELK print"},
    };
    for (const Case& c : cases) {
        // The first case stores 2, so the count is set back to 3 for the second case to show that
        // bad text leaves it alone.
        printSettings().PCopies = 3;
        // Without removing the previous output, the second round could pass on the PDF of the
        // first.
        QFile::remove(dir_.path() + "/out.pdf");
        TFPrint dialog;
        dialog.ECopies->setText(c.copiesText);
        dialog.ET->setText(c.title);
        // Nothing has been clicked yet: the edits alone must have stored the settings.
        EXPECT_EQ(dialog.CopiesToPrint(), c.copies) << c.copiesText;
        EXPECT_EQ(printSettings().PCopies, c.storedCopies) << c.copiesText;
        EXPECT_EQ(printSettings().PTitle, c.title);
        dialog.BPrint->click();
        EXPECT_EQ(dialog.result(), mrOk);
        EXPECT_EQ(CurrentPrinter().docName().toStdString(), c.jobTitle);
        EXPECT_EQ(CurrentPrinter().copyCount(), c.copies);
        QFile pdf(dir_.path() + "/out.pdf");
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << c.copiesText;
        EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
    }
}

TEST_F(PrintDialog, SavesPicturesThroughThePrompt) {
    TFPrint dialog;
    const QImage page = dialog.Page();
    ASSERT_FALSE(page.isNull());
    const QString name = dir_.path() + "/page.png";
    // The click runs the whole save, prompt included, before it returns, so the answer has to be
    // queued beforehand.
    prompt_.queueFile(name.toStdString());
    dialog.BSave->click();
    QImage back(name);
    ASSERT_EQ(back.size(), page.size());
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32),
              page.convertToFormat(QImage::Format_RGB32));
    // A save also remembers the folder, together with the mask of the format, as the starting
    // place for the next one.
    EXPECT_EQ(paths().BMPDir, dir_.path().toStdString() + "/*.png");
    ASSERT_FALSE(prompt_.records().empty());
    EXPECT_EQ(prompt_.records().back().file.filterIndex, 3);

    // An existing file: the question, and Cancel writes nothing.
    const QDateTime before = QFileInfo(name).lastModified();
    // Cutting the file to 10 bytes marks it: a write of the page would change the size, so finding
    // 10 bytes afterwards proves that Cancel stopped the save.
    QFile::resize(name, 10);
    prompt_.queueFile(name.toStdString());
    // The save asks for the name first and then whether to overwrite, so this goes with the second
    // question.
    prompt_.queueAnswer(mrCancel);
    dialog.BSave->click();
    const auto& asked = prompt_.records().back();
    EXPECT_EQ(asked.message.text, "File " + name.toStdString() + " exists.\n\rOk to overwrite?");
    EXPECT_EQ(asked.message.caption, "Warning");
    EXPECT_EQ(QFileInfo(name).size(), 10);

    // ".PNG" goes by the filter chosen: 2 is the bitmap.
    const QString upper = dir_.path() + "/shot.PNG";
    // No file of this name exists yet, so no answer to the overwrite question is queued.
    prompt_.queueFile(upper.toStdString(), 2);
    dialog.BSave->click();
    QFile f(upper);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A BMP file begins with the letters "BM", so the content is checked here, not the name.
    EXPECT_TRUE(f.read(2) == "BM");
}

TEST_F(PrintDialog, BoundsAndMaximized) {
    windowPositions()["FPR"] = {30, 40, 800, 600};
    windowPositions().PrintWasMaximized = 0;
    {
        // The inner block matters: the constructor takes the stored bounds, and the new size is
        // looked up after the dialog has been destroyed.
        TFPrint dialog;
        EXPECT_EQ(dialog.size(), QSize(800, 600));
        EXPECT_FALSE(dialog.windowState() & Qt::WindowMaximized);
        dialog.resize(810, 620);
    }
    EXPECT_EQ(windowPositions()["FPR"].Width, 810);
    EXPECT_EQ(windowPositions()["FPR"].Height, 620);
    EXPECT_EQ(windowPositions().PrintWasMaximized, 0);
    windowPositions().PrintWasMaximized = 1;
    {
        TFPrint dialog;
        EXPECT_TRUE(dialog.windowState() & Qt::WindowMaximized);
        // FPrint() gives the living dialog and must be null again once it is gone, so that callers
        // are not left with a dangling pointer.
        EXPECT_EQ(FPrint(), &dialog);
    }
    EXPECT_EQ(FPrint(), nullptr);
    EXPECT_EQ(windowPositions().PrintWasMaximized, 1);
}

TEST_F(PrintDialog, ControlsStoreTheirSettings) {
    TFPrint dialog;
    dialog.TH->setValue(500);
    // Qt's range controls clamp setValue() to their limits, so getting 1000 back shows that the
    // range reaches that far.
    dialog.TV->setValue(1000);
    dialog.TS->setValue(14);
    dialog.EC->setText("note");
    // These clicks toggle, so the expected values are the opposite of those saved in SetUp(),
    // whatever the defaults are.
    dialog.CD->click();
    dialog.CTrans->click();
    dialog.COrient->setCurrentIndex(1);
    const PrintSettings& s = printSettings();
    EXPECT_EQ(s.PHAlign, 500);
    EXPECT_EQ(s.PVAlign, 1000);
    EXPECT_EQ(s.PMSize, 14);
    EXPECT_EQ(s.PComment, "note");
    EXPECT_EQ(s.PSDate, !savedSettings_.PSDate);
    EXPECT_EQ(s.PMTrans, savedSettings_.PMTrans == 1 ? 0 : 1);
    EXPECT_EQ(s.PLSPT, 1);
    // Landscape: the page is fontSize + 803 high.
    EXPECT_LT(dialog.Page().height(), 1000);
}

} // namespace
