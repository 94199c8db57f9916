/*
 * Keeps four integers for each of a fixed list of window tags and moves them to and from the
 * settings file. A tag is turned into its index in kWindowPositionTags, and the same index selects
 * the row in Entries, so the two arrays must stay in step. The table returned by windowPositions()
 * is shared by its callers, while the writer and the reader take a table as an argument and walk
 * the tags in the same order.
 */
#include "core/window_positions.h"

#include "core/settings_file.h"

#include <stdexcept>
#include <string>

namespace core {

namespace {
constexpr const char* kSuffixes[4] = {".L=", ".T=", ".W=", ".H="};

// The cases follow the order of kSuffixes, so index 2 pairs ".W=" with Width. An index outside
// 0..2 gives Height.
int* Field(WindowPosition& p, int i) {
    switch (i) {
    case 0:
        return &p.Left;
    case 1:
        return &p.Top;
    case 2:
        return &p.Width;
    default:
        return &p.Height;
    }
}
} // namespace

WindowPositionTable::WindowPositionTable() {
    // The main window opens at 640 x 480 in the top left corner until it has been saved.
    Entries[0] = {0, 0, 640, 480};
}

WindowPosition& WindowPositionTable::operator[](std::string_view tag) {
    const int i = WindowPositionIndex(tag);
    if (i < 0) throw std::out_of_range("unknown window tag " + std::string(tag));
    return Entries[static_cast<size_t>(i)];
}

const WindowPosition& WindowPositionTable::operator[](std::string_view tag) const {
    // The cast reuses the lookup above; the entry is handed back as const and nothing is changed.
    return const_cast<WindowPositionTable&>(*this)[tag];
}

WindowPositionTable& windowPositions() {
    static WindowPositionTable table;
    return table;
}

int WindowPositionIndex(std::string_view tag) {
    for (int i = 0; i < kWindowPositionCount; ++i)
        if (tag == kWindowPositionTags[static_cast<size_t>(i)]) return i;
    return -1;
}

void WriteWindowPositionKeys(SettingsWriter& w, const WindowPositionTable& table) {
    for (int i = 0; i < kWindowPositionCount; ++i) {
        const std::string tag = kWindowPositionTags[static_cast<size_t>(i)];
        // Field needs a modifiable entry and table is const, so the loop works on a copy.
        WindowPosition p = table.Entries[static_cast<size_t>(i)];
        for (int k = 0; k < 4; ++k)
            w.integer(tag + kSuffixes[k], *Field(p, k));
        if (tag == "MainF") w.integer("WasMaximized=", table.WasMaximized);
        if (tag == "FPR") w.integer("PrintWasMaximized=", table.PrintWasMaximized);
    }
}

bool ReadWindowPositionKeys(SettingsReader& f, WindowPositionTable& table) {
    bool all = true;
    auto readInt = [&](const std::string& key, int& target) {
        std::string value;
        // A missing key clears the result but does not end the loop, so the keys after it are
        // still read.
        if (!ReadKeyString(f, key, value)) {
            all = false;
            return;
        }
        ParseKeyInteger(value, target);
    };
    for (int i = 0; i < kWindowPositionCount; ++i) {
        const std::string tag = kWindowPositionTags[static_cast<size_t>(i)];
        WindowPosition& p = table.Entries[static_cast<size_t>(i)];
        for (int k = 0; k < 4; ++k)
            readInt(tag + kSuffixes[k], *Field(p, k));
        if (tag == "MainF") readInt("WasMaximized=", table.WasMaximized);
        if (tag == "FPR") readInt("PrintWasMaximized=", table.PrintWasMaximized);
    }
    return all;
}

} // namespace core
