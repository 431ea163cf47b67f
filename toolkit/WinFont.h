// The toolkit's font: a LOGFONTA record (from the stock GUI font when made)
// that the user may change, with a colour and a text, in the font dialog, and
// that renders one line of text into an 8-bit coverage image.
//
// The dialog is the resource template "TEXT" of the program module
// (Toolkit.rc); the 16 custom colours of the colour dialog are kept for the
// whole program.  A counted object; user-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ByteImage.h"
#include "Object.h"
#include "Ref.h"
#include "StringBuffer.h"

namespace toolkit {

class WinFont : public framework::RefObject {
public:
    // A new font (count 0) of the stock DEFAULT_GUI_FONT (SYSTEM_FONT when
    // that is missing); throws kNoMemory.
    static WinFont* create();

    // Shows the font dialog, owned by the window of a modal scope, with
    // `text` in its text field and `colour` (0xRRGGBB) on its swatch; the
    // Insert button puts `insertion` at the caret.  On OK the font, the text
    // (the buffer resized to it) and the colour change and the answer is
    // non-zero; a cancel or a dialog that fails answers 0 and changes
    // nothing.  Throws kNoMemory when the text cannot be stored.
    virtual int chooseFont(StringBuffer& text, std::uint32_t& colour, const char* insertion);
    // Stores in `image` a new picture of `text` on one line: coverage 0-255.
    // An outline font is drawn glyph by glyph from its 8-bit grey outlines,
    // as wide as the characters' ABC widths together (and the last one's
    // overhang); a raster font through an 8-bit DIB section, as wide as
    // measured.  Throws kNoMemory when the font, a device context, a bitmap
    // or the picture cannot be made.
    virtual void renderText(const char* text, framework::Ref<ByteImage>& image);

    LOGFONTA& logFont() { return font_; }

private:
    WinFont() = default;
    LOGFONTA font_{};
};

}  // namespace toolkit
