/*
 * Installs a Qt event filter on an edit widget and swallows key presses whose character the
 * field's kind doesn't accept. FilterNumericKeys wraps a fixed kind in a function, so both
 * overloads end in the same filter object, which asks NumericKeyAllowed at each printable ASCII
 * key.
 */
#include "core/numeric_key_filter.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include <string_view>
#include <utility>

namespace core {

namespace {

class NumericKeyFilter : public QObject {
public:
    NumericKeyFilter(QObject* parent, std::function<int()> kind)
        : QObject(parent), kind_(std::move(kind)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(e)->text();
            if (text.size() == 1) {
                const QChar c = text.at(0);
                // Returning true stops the key before the edit sees it. Codes below 0x20 and 0x7F
                // bypass the table, so control keys still work. Codes above 0x7F are dropped
                // first, which keeps the narrowing to char within ASCII.
                if (c.unicode() >= 0x20 && c.unicode() != 0x7F &&
                    (c.unicode() > 0x7F ||
                     !NumericKeyAllowed(static_cast<char>(c.unicode()), kind_())))
                    return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<int()> kind_;
};

} // namespace

bool NumericKeyAllowed(char c, int kind) {
    if (c == '\r' || c == '\b') return true;
    std::string_view set;
    switch (kind) {
    case kKeysHex:
        set = "0123456789abcdefABCDEF";
        break;
    case kKeysDigits:
        set = "0123456789";
        break;
    case kKeysReal:
        set = "0123456789.eE";
        break;
    case kKeysSignedReal:
        set = "0123456789.eE-";
        break;
    default:
        return true;
    }
    return set.find(c) != std::string_view::npos;
}

void FilterNumericKeys(QWidget* edit, int kind) {
    FilterNumericKeys(edit, [kind] { return kind; });
}

void FilterNumericKeys(QWidget* edit, std::function<int()> kind) {
    // An empty function is refused here, because calling it at a key press would throw. The edit
    // becomes the filter's parent and deletes it.
    if (edit && kind) edit->installEventFilter(new NumericKeyFilter(edit, std::move(kind)));
}

} // namespace core
