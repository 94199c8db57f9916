// Page pictures written as BMP, PNG and JPEG and read back by Qt's readers; the format chosen
// by extension or filter; a picture printed to a PDF printer.
#include "core/picture_files.h"
#include "core/print_bitmap.h"
#include "core/print_layout.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace core;

// A small page with sharp edges and every channel used; odd width tests the BMP row padding.
QImage TestPage() {
    // At 24 bits a pixel a row of 101 pixels takes 303 bytes, one short of the multiple of four
    // that BMP rows need.
    QImage page(101, 67, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.fillRect(10, 10, 40, 20, QColor(200, 30, 60));
    p.fillRect(55, 5, 30, 50, QColor(20, 140, 250));
    p.setPen(Qt::black);
    p.drawLine(0, 66, 100, 0);
    return page;
}

// The mean and the largest difference of the colour channels.
std::pair<double, int> Differences(const QImage& a, const QImage& b) {
    // Both images must have the same size: the loops run over a and read b at the same
    // coordinates. Callers check the sizes first. Alpha is left out, so the sum is divided by
    // three channels per pixel; an image without pixels would divide by zero.
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))}) {
                worst = std::max(worst, d);
                sum += d;
            }
        }
    return {sum / (3.0 * a.width() * a.height()), worst};
}

TEST(PictureFiles, WrittenAndReadBack) {
    QTemporaryDir dir;
    const QImage page = TestPage();
    // A meanTolerance of 0 marks a lossless format, for which the largest single difference must
    // be 0 as well. JPEG is judged by its mean alone, because single pixels at the sharp edges may
    // be far off.
    struct Case {
        PictureFormat format;
        const char* name;
        const char* qtFormat;
        double meanTolerance;
    } cases[] = {
        {PictureFormat::BMP, "page.bmp", "BMP", 0},
        {PictureFormat::PNG, "page.png", "PNG", 0},
        {PictureFormat::JPEG, "page.jpg", "JPEG", 6}, // quality 75, sharp coloured edges
    };
    // The cases share one folder and leave one file each, so the position in the table gives the
    // expected number of entries: 0 + 1 after the BMP, 2 + 1 after the JPEG. Adding a case that
    // reuses a name, or saving something else into this folder, would upset that count.
    for (const Case& c : cases) {
        const std::string name = (dir.path() + "/" + c.name).toStdString();
        std::string error;
        ASSERT_TRUE(SavePicture(c.format, page, name, &error)) << error;
        QImage back;
        ASSERT_TRUE(back.load(QString::fromStdString(name), c.qtFormat)) << c.name;
        ASSERT_EQ(back.size(), page.size()) << c.name;
        const auto [mean, worst] = Differences(page, back);
        EXPECT_LE(mean, c.meanTolerance) << c.name;
        if (c.meanTolerance == 0) {
            EXPECT_EQ(worst, 0) << c.name;
        }
        // No temporary file is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()),
                                std::filesystem::directory_iterator{}),
                  &c - cases + 1);
    }
    // A JPEG's flat areas stay close to the page.
    QImage jpeg(dir.path() + "/page.jpg");
    // (30, 20) lies in the first rectangle, columns 10..49 and rows 10..29. The 8 × 8 JPEG block
    // around it, columns 24..31 and rows 16..23, is wholly inside too, so no edge blurs the
    // colour.
    const QRgb inside = jpeg.pixel(30, 20);
    EXPECT_NEAR(qRed(inside), 200, 8);
    EXPECT_NEAR(qGreen(inside), 30, 8);
}

TEST(PictureFiles, FailuresKeepTheOldFile) {
    QTemporaryDir dir;
    std::string error;
    EXPECT_FALSE(SaveBitmapAsPNG(TestPage(), "/nonexistent-folder/x.png", &error));
    EXPECT_NE(error.find("Cannot create file \"/nonexistent-folder/x.png\""), std::string::npos)
        << error;
    // A good picture is put in place first, with nullptr for the error text, which must be
    // accepted. The null image must then be refused before the existing file is touched; reading
    // back 101 × 67 shows it survived.
    const std::string name = (dir.path() + "/old.png").toStdString();
    ASSERT_TRUE(SaveBitmapAsPNG(TestPage(), name, nullptr));
    EXPECT_FALSE(SaveBitmapAsPNG(QImage(), name, &error));
    // The string still held the message of the first failure, so the exact comparison also shows
    // that a new error replaces the old text instead of being appended.
    EXPECT_EQ(error, "Invalid bitmap");
    EXPECT_EQ(QImage(QString::fromStdString(name)).size(), QSize(101, 67));
}

TEST(PictureFiles, FormatByExtensionOrFilter) {
    // The lower-case endings .png, .bmp and .jpg beat the filter, and the first three rows pair
    // each with a filter that says otherwise. Other names go by the filter: 1 is JPEG, 2 BMP, 3
    // PNG. So "a.PNG" and "a.jpeg" count as unknown endings, and the dot in "dir.png/a" belongs to
    // the folder, not to the file name.
    struct Case {
        const char* name;
        int filter;
        PictureFormat format;
    } cases[] = {
        {"a.png", 1, PictureFormat::PNG},     {"a.bmp", 3, PictureFormat::BMP},
        {"a.jpg", 2, PictureFormat::JPEG},    {"a.PNG", 1, PictureFormat::JPEG},
        {"a.PNG", 2, PictureFormat::BMP},     {"a.jpeg", 3, PictureFormat::PNG},
        {"dir.png/a", 2, PictureFormat::BMP},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureFormatFor(c.name, c.filter), c.format) << c.name << " " << c.filter;
}

TEST(PrintBitmap, FittedOnAPdfPage) {
    QTemporaryDir dir;
    const QString pdf = dir.path() + "/page.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QImage page(1024, 1595, QImage::Format_RGB32);
    page.fill(Qt::black);
    ASSERT_TRUE(PrintBitmap(printer, page, "ZELK print"));
    EXPECT_EQ(printer.docName(), "ZELK print");
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The printer object is still alive here, so PrintBitmap() must have ended the job itself for
    // the PDF to be complete on disk.
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The character after "/Page" is part of each search text; without it the "/Type /Pages" node
    // of the page tree would be counted as a page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                  bytes.count("/Type /Page "),
              1);
}

TEST(PrintBitmap, DrawnFittedAndCentred) {
    QImage source(100, 50, QImage::Format_RGB32);
    source.fill(Qt::red);
    QImage dest(60, 60, QImage::Format_RGB32);
    dest.fill(Qt::white);
    // The smaller of 60 / 100 and 60 / 50 sets the scale, 0.6, which gives 60 × 30 and a top
    // margin of (60 - 30) / 2 = 15. The probes sit on both sides of the upper and lower edges, and
    // columns 0 and 59 are the outermost ones.
    DrawBitmapFitted(source, dest);
    // 60 × 30 centred: rows 15..44 red, the rest white.
    EXPECT_EQ(dest.pixel(30, 14), qRgb(255, 255, 255));
    EXPECT_EQ(dest.pixel(30, 15), qRgb(255, 0, 0));
    EXPECT_EQ(dest.pixel(0, 44), qRgb(255, 0, 0));
    EXPECT_EQ(dest.pixel(59, 45), qRgb(255, 255, 255));
}

} // namespace
