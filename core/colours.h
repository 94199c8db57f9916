#pragma once
// Colour routines for shaded diagram colours and level bars. Colours are the system's 32-bit
// values: low byte red, then green, then blue; a value whose top byte is $FF is a system colour
// whose low byte is the system colour index (button face 15, window 5, window text 8, ...).
//
// System colours are resolved onto the roles of a QPalette: the application's palette, or one
// the caller passes (tests, previews), so everything else stays pure.

#include "platform/canvas.h"

#include <cstdint>

class QPalette;

namespace core {

using platform::RGBColor; // colour := R + 256·G + 65536·B
using platform::TColor;

// Colour, except that $FFFFFF becomes $FFFFFE (RGB 254, 255, 255): trace colours stay distinct
// from a white background that serves as the transparent colour.
TColor AvoidPureWhite(TColor Colour);

// The RGB value of system colour index Index (0..30) in palette; black for other indices.
TColor SystemColorRGB(int Index, const QPalette& palette);

// The channels of C: a system colour (top byte $FF) is first resolved in palette (or the
// application's palette); a top byte of 1 or 2 (a palette-relative value) keeps its low bytes;
// any other top byte above 0 counts as black.
void SplitRGB(TColor C, uint8_t& R, uint8_t& G, uint8_t& B);
void SplitRGB(TColor C, uint8_t& R, uint8_t& G, uint8_t& B, const QPalette& palette);

// The plain RGB value of C, as SplitRGB splits it.
TColor ResolveSystemColor(TColor C);
TColor ResolveSystemColor(TColor C, const QPalette& palette);

// Per channel (C1·Percent + C2·(100 − Percent)) div 100, both colours split with SplitRGB;
// Percent is limited to 0..100.
TColor BlendColors(TColor C1, TColor C2, int Percent);

} // namespace core
