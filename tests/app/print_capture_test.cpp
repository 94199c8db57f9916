// File > Print on a created main window: the dialog gets the diagrams captured in the print
// state, and afterwards every control of the main window is as it was.
#include "app/form_main.h"
#include "core/common_settings.h"
#include "core/main_window_state.h"
#include "core/print_dialog.h"
#include "display/rect_plot.h"
#include "tests/app/created_main_window.h"

#include <QLabel>
#include <QPainter>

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

} // namespace
