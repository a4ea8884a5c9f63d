#pragma once
// The app manager's texts: the module's string table (apps/resourceids.h), and message
// boxes of its texts.
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0 {

// The text of a string id of the module's resources (the null text when there is none).
String resourceText(unsigned id);
// The format's one "%ls" filled with the name (an empty text for a null name).
String formatWithName(const String& format, const String& name);
// A synchronous message box of the text of a string id.
int showMessageFromResource(unsigned id, unsigned type, unsigned help);

}  // namespace uZv7m5p1i3199t0
