// Small helpers that make a dialog's named controls at their places.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace core {

// A control of type W on parent, named for the tests and placed at (x, y, w, h).
template <class W> W* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    W* c = new W(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, h);
    return c;
}

// A one-line label with its caption.
inline QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w) {
    QLabel* l = Make<QLabel>(parent, name, x, y, w, 16);
    l->setText(QString::fromUtf8(text));
    return l;
}

} // namespace core
