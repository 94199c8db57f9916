#pragma once
// What the files of the kit dialog share: control creation with object names, the length
// texts of delays and the redraw request. Included only by the dialog's own files.

#include <QLabel>
#include <QString>
#include <QWidget>

#include <string>

namespace calibration::kitdialog {

template <class W> W* Make(QWidget* parent, const char* name) {
    W* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

inline QLabel* Label(QWidget* parent, const char* name, const char* text) {
    QLabel* l = Make<QLabel>(parent, name);
    l->setText(QString::fromUtf8(text));
    return l;
}

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// "=>  one way electrical length = %7.3f mm" of a standard's delay (s) at the kit's velocity
// factor.
std::string OneWayLengthText(double delay);

void RequestRedraw();

// The alert beep and the focus back in the edit.
void RefuseInput(QWidget* edit);

} // namespace calibration::kitdialog
