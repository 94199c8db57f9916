#pragma once
// The import commands: File > Import Data, "Import s1p" of the trace-label menu and the drop
// pop-up of a dropped one-port file. Each is one call of the importer (files/data_import.h).

#include <span>
#include <string>
#include <string_view>

namespace files {

// One item of File > Import Data ("&Import Data", Impo1). NPorts 0: another window opens.
struct ImportMenuItem {
    std::string_view Submenu; // caption of the sub-menu, empty: the item stands in Impo1
    std::string_view SubmenuName;
    std::string_view Name;
    std::string_view Caption;
    std::string_view Shortcut;
    int NPorts;
    int Target;
};
std::span<const ImportMenuItem> ImportDataMenu();

// Runs an item: the importer with an empty name (its open dialog). The combine tool and the
// ASCII import tool report that they are not there.
void RunImportMenuItem(const ImportMenuItem& item);

// One item of the drop pop-up PopupMenu2.
struct DropMenuItem {
    std::string_view Name;
    std::string_view Caption;
    std::string_view StatusEnd; // " loaded to S21." ...
    int Target;
};
std::span<const DropMenuItem> DropMenu();

// The status text three blanks, "File", a blank, the name in double quotes and the end, then
// the import of the dropped name.
void RunDropMenuItem(const DropMenuItem& item, const std::string& droppedName);

// "Import s1p" of the trace-label menu for a trace showing data source traceType.
void Imports1p1Click(int traceType);

} // namespace files
