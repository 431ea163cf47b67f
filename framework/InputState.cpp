/*
 * Supplies the one derived answer, the arrow direction built from the four key queries, and keeps
 * the counted cursor.
 */
#include "InputState.h"

namespace framework {

InputState::~InputState() = default;

Point InputState::arrowDirection() {
    const int x = (rightKey() ? 1 : 0) - (leftKey() ? 1 : 0);
    const int y = (downKey() ? 1 : 0) - (upKey() ? 1 : 0);
    return {x, y};
}

void InputState::setCursor(Cursor* cursor) { cursor_.assign(cursor); }

}  // namespace framework
