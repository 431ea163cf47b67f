// The controls the font dialog adds to the standard font controls (Toolkit.rc).
#pragma once

#define IDC_FONT_SWATCH 3  /* the colour swatch: a click chooses the colour */
#define IDC_FONT_INSERT 4  /* inserts the caller's text at the caret */
#define IDC_FONT_TEXT 5    /* the text to render */
