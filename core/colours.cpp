#include "core/colours.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <array>

namespace core {

namespace {

constexpr TColor kSystemColourFlag = 0xFF000000u;

struct SystemRole {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The palette role of each system colour index.
constexpr QPalette::ColorGroup kActive = QPalette::Active;
constexpr std::array<SystemRole, 31> kSystemRoles = {{
    {kActive, QPalette::Button},          // 0 scroll bar
    {kActive, QPalette::Window},          // 1 desktop
    {kActive, QPalette::Highlight},       // 2 active caption
    {kActive, QPalette::Mid},             // 3 inactive caption
    {kActive, QPalette::Window},          // 4 menu
    {kActive, QPalette::Base},            // 5 window
    {kActive, QPalette::WindowText},      // 6 window frame
    {kActive, QPalette::WindowText},      // 7 menu text
    {kActive, QPalette::Text},            // 8 window text
    {kActive, QPalette::HighlightedText}, // 9 caption text
    {kActive, QPalette::Button},          // 10 active border
    {kActive, QPalette::Button},          // 11 inactive border
    {kActive, QPalette::Dark},            // 12 application workspace
    {kActive, QPalette::Highlight},       // 13 highlight
    {kActive, QPalette::HighlightedText}, // 14 highlight text
    {kActive, QPalette::Button},          // 15 button face
    {kActive, QPalette::Dark},            // 16 button shadow
    {QPalette::Disabled, QPalette::Text}, // 17 grey text
    {kActive, QPalette::ButtonText},      // 18 button text
    {kActive, QPalette::Light},           // 19 inactive caption text
    {kActive, QPalette::Light},           // 20 button highlight
    {kActive, QPalette::Shadow},          // 21 3-D dark shadow
    {kActive, QPalette::Midlight},        // 22 3-D light
    {kActive, QPalette::ToolTipText},     // 23 info text
    {kActive, QPalette::ToolTipBase},     // 24 info background
    {kActive, QPalette::Button},          // 25 (unused)
    {kActive, QPalette::Link},            // 26 hot-tracked item
    {kActive, QPalette::Highlight},       // 27 gradient of the active caption
    {kActive, QPalette::Mid},             // 28 gradient of the inactive caption
    {kActive, QPalette::Highlight},       // 29 menu highlight
    {kActive, QPalette::Window},          // 30 menu bar
}};

void Split(TColor c, uint8_t& R, uint8_t& G, uint8_t& B) {
    R = static_cast<uint8_t>(platform::RedOf(c));
    G = static_cast<uint8_t>(platform::GreenOf(c));
    B = static_cast<uint8_t>(platform::BlueOf(c));
}

// C with a top byte of 0, 1 or 2 (a system colour must be resolved first).
TColor PlainPart(TColor C) {
    return C >> 24 <= 2 ? C & 0xFFFFFFu : 0;
}

} // namespace

TColor AvoidPureWhite(TColor Colour) {
    return Colour == 0xFFFFFFu ? 0xFFFFFEu : Colour;
}

TColor SystemColorRGB(int Index, const QPalette& palette) {
    if (Index < 0 || Index >= static_cast<int>(kSystemRoles.size())) return 0;
    const SystemRole r = kSystemRoles[static_cast<size_t>(Index)];
    const QColor q = palette.color(r.Group, r.Role);
    return RGBColor(q.red(), q.green(), q.blue());
}

void SplitRGB(TColor C, uint8_t& R, uint8_t& G, uint8_t& B, const QPalette& palette) {
    if ((C & kSystemColourFlag) == kSystemColourFlag)
        C = SystemColorRGB(static_cast<int>(C & 0xFF), palette);
    Split(PlainPart(C), R, G, B);
}

void SplitRGB(TColor C, uint8_t& R, uint8_t& G, uint8_t& B) {
    // The application's palette is looked at only for a system colour.
    if ((C & kSystemColourFlag) == kSystemColourFlag)
        SplitRGB(C, R, G, B, QGuiApplication::palette());
    else
        Split(PlainPart(C), R, G, B);
}

TColor ResolveSystemColor(TColor C, const QPalette& palette) {
    uint8_t r, g, b;
    SplitRGB(C, r, g, b, palette);
    return RGBColor(r, g, b);
}

TColor ResolveSystemColor(TColor C) {
    uint8_t r, g, b;
    SplitRGB(C, r, g, b);
    return RGBColor(r, g, b);
}

TColor BlendColors(TColor C1, TColor C2, int Percent) {
    const int p = std::clamp(Percent, 0, 100);
    uint8_t c1[3], c2[3];
    SplitRGB(C1, c1[0], c1[1], c1[2]);
    SplitRGB(C2, c2[0], c2[1], c2[2]);
    int out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = (c1[i] * p + c2[i] * (100 - p)) / 100;
    return RGBColor(out[0], out[1], out[2]);
}

} // namespace core
