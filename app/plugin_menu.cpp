// The plug-in analyzers in the main window: one item per listed plug-in in the instrument
// choice, after its first item; the caption of the plug-in in use.
#include "app/form_main.h"
#include "engine/plugin_management.h"

#include <QAction>
#include <QMenu>

namespace core {

void TFormMain::AddPluginMenuItems(const std::vector<std::string>& names) {
    // Deleting a QAction also takes it out of the menu and ends its connections. The old items
    // must go before the actions are read below, or items[1] could be a plug-in item about to be
    // deleted.
    for (QAction* a : DLLDeviceItems)
        delete a;
    DLLDeviceItems.clear();
    const QList<QAction*> items = SelectInstrument1->actions();
    // Inserting each item before the same action keeps the order of names: with A, B in the menu
    // and names x, y the result is A, x, y, B. With fewer than two items left, before is null and
    // insertAction appends.
    QAction* before = items.size() > 1 ? items[1] : nullptr;
    for (size_t i = 0; i < names.size(); ++i) {
        auto* a = new QAction(QString::fromStdString(names[i]), SelectInstrument1);
        a->setObjectName(QStringLiteral("DLLDevice%1").arg(i));
        a->setCheckable(true);
        SelectInstrument1->insertAction(before, a);
        const int index = static_cast<int>(i);
        connect(a, &QAction::triggered, this, [index] { engine::DLLDeviceMenuClick(index); });
        DLLDeviceItems.push_back(a);
    }
}

void TFormMain::SetPluginMenuChecked(int index, bool checked) {
    // Indices outside the current items, such as -1, are ignored.
    if (index >= 0 && index < static_cast<int>(DLLDeviceItems.size()))
        DLLDeviceItems[static_cast<size_t>(index)]->setChecked(checked);
}

void TFormMain::SetPluginMenuCaption(int index, const std::string& caption) {
    if (index >= 0 && index < static_cast<int>(DLLDeviceItems.size()))
        DLLDeviceItems[static_cast<size_t>(index)]->setText(QString::fromStdString(caption));
}

void TFormMain::UncheckInstrumentItems() {
    ZELK1->setChecked(false);
    BRIXVNA1->setChecked(false);
}

void TFormMain::SetPluginCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

} // namespace core
