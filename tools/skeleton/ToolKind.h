// Which of the two tools a skeleton object serves; the few places where the
// tools differ ask this.
#pragma once

namespace tools {

enum class ToolKind { preskald, mirelda };

}  // namespace tools
