#pragma once
// Works a modal window of the window system from the event loop that the window itself runs:
// once a visible top-level window of type W shows, `work` gets it.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testenv {

template <class W> void WhenShown(std::function<void(W&)> work) {
    QTimer::singleShot(0, [work] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<W*>(w); window && window->isVisible()) {
                work(*window);
                return;
            }
        WhenShown<W>(work);
    });
}

} // namespace testenv
