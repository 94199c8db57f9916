// File > Print on a created main window: the dialog gets the diagrams captured in the print
// state, and afterwards every control of the main window is as it was.
#include "app/form_main.h"
#include "core/common_settings.h"
#include "core/main_window_state.h"
#include "core/print_dialog.h"
#include "display/rect_plot.h"
#include "tests/app/created_main_window.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <map>
#include <string>

namespace {

using namespace core;

struct ControlState {
    bool visible = false;
    QRect geometry;
    QString text;
    bool operator==(const ControlState&) const = default;
};

// Every named control of the window: visibility, place and text. Qt's own parts ("qt_...",
// such as the menu bar's overflow button, laid out again by the menu bar) are left out.
std::map<std::string, ControlState> Snapshot(QWidget& window) {
    std::map<std::string, ControlState> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        ControlState s{w->isVisibleTo(&window), w->geometry(), {}};
        if (auto* l = qobject_cast<QLabel*>(w)) s.text = l->text();
        out[w->objectName().toStdString() + "#" + std::to_string(out.size())] = s;
    }
    return out;
}

class PrintCapture : public CreatedMainWindow {};

TEST_F(PrintCapture, MainWindowIsLeftAsItWas) {
    MainWindowState& m = mainWindow();
    m.DisplaySettings = true;
    display::diagramPresence().SmithShown = true;
    display::traces().TraceEnabled[1] = true;
    form->resize(900, 650);
    form->FormResize();
    printSettings().PLSPT = 0;
    const auto before = Snapshot(*form);
    const QRect geometry = form->geometry();
    const TColor grid = m.GridColor, smith = m.SmithGridColor, back = m.ScreenBackColor;
    const int marCapTop = m.MarCapTop;

    QImage page;
    answers.queueForm([&](QDialog& d) {
        auto* print = qobject_cast<TFPrint*>(&d);
        ASSERT_NE(print, nullptr);
        EXPECT_EQ(FPrint(), print);
        page = print->Page();
    });
    form->Print1Click();
    EXPECT_EQ(FPrint(), nullptr);

    // Portrait with both diagrams: the page holds them one above the other.
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.width(), 1024);
    EXPECT_GT(page.height(), 1571);

    EXPECT_EQ(form->geometry(), geometry);
    EXPECT_EQ(m.GridColor, grid);
    EXPECT_EQ(m.SmithGridColor, smith);
    EXPECT_EQ(m.ScreenBackColor, back);
    EXPECT_EQ(m.MarCapTop, marCapTop);
    EXPECT_TRUE(m.DisplaySettings);
    EXPECT_TRUE(display::diagramPresence().SmithShown);
    const auto after = Snapshot(*form);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, state] : before) {
        const ControlState& now = after.at(name);
        EXPECT_EQ(now.visible, state.visible) << name;
        EXPECT_EQ(now.geometry, state.geometry) << name;
        EXPECT_EQ(now.text, state.text) << name;
    }
}

// Pixels of colour c in rows y0..y1 of an image.
int CountPixels(const QImage& image, int y0, int y1, QRgb c) {
    int n = 0;
    for (int y = y0; y <= y1 && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == c) ++n;
    return n;
}

// The longest run of pixels of colour c in a row of rows y0..y1 (a filled area gives long runs,
// the grey edge of a letter short ones).
int LongestRun(const QImage& image, int y0, int y1, QRgb c) {
    int longest = 0;
    for (int y = y0; y <= y1 && y < image.height(); ++y)
        for (int x = 0, run = 0; x < image.width(); ++x) {
            run = image.pixel(x, y) == c ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    return longest;
}

// The page made from the captured diagrams.
QImage PrintedPage(TFormMain& form, ScriptedPrompt& answers) {
    QImage page;
    answers.queueForm([&](QDialog& d) {
        if (auto* print = qobject_cast<TFPrint*>(&d)) page = print->Page();
    });
    form.Print1Click();
    return page.convertToFormat(QImage::Format_RGB32);
}

TEST_F(PrintCapture, DiagramsAreTakenWithBlackGridsOnWhite) {
    MainWindowState& m = mainWindow();
    m.DisplaySettings = true;
    display::diagramPresence().SmithShown = true;
    form->resize(900, 650);
    form->FormResize();
    printSettings().PLSPT = 0;
    const QRgb windowColor = form->palette().color(QPalette::Window).rgb();
    ASSERT_NE(windowColor, qRgb(255, 255, 255));
    const QImage page = PrintedPage(*form, answers);
    ASSERT_FALSE(page.isNull());
    // Portrait with both diagrams: the rectangular image at y = 45, the polar one at 813, each
    // 768 high; both show their grids in black on the white window, no area in the window's
    // own colour.
    for (const auto& [name, top] : {std::pair{"rectangular", 45}, std::pair{"polar", 813}}) {
        SCOPED_TRACE(name);
        const int black = CountPixels(page, top, top + 767, qRgb(0, 0, 0));
        const int white = CountPixels(page, top, top + 767, qRgb(255, 255, 255));
        EXPECT_GT(black, 1000);
        EXPECT_GT(white, 1024 * 768 / 2);
        EXPECT_LT(LongestRun(page, top, top + 767, windowColor), 4);
    }
    // The two images differ: one diagram at a time.
    EXPECT_NE(page.copy(0, 45, 1024, 768), page.copy(0, 813, 1024, 768));
}

TEST_F(PrintCapture, WindowColorAfterwardsFollowsExtendBackColor) {
    MainWindowState& m = mainWindow();
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    const struct {
        bool extend;
        QColor expected;
    } cases[] = {{false, buttonFace}, {true, QColor(0x56, 0x34, 0x12)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extend);
        m.ExtendBackColor = c.extend;
        m.ScreenBackColor = 0x123456;
        QPalette pal = form->palette();
        pal.setColor(QPalette::Window, Qt::magenta);
        form->setPalette(pal);
        PrintedPage(*form, answers);
        EXPECT_EQ(form->palette().color(QPalette::Window), c.expected);
        EXPECT_EQ(m.ScreenBackColor, 0x123456u);
    }
}

} // namespace
