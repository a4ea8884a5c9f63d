/*
 * Looks up string resources by id, to fill in a name or show them in a message box.
 */
#include "apps/appmessages.h"

#include "core/module_globals.h"
#include "uzlib/dlgbase.h"

namespace uZv7m5p1i3199t0 {

String resourceText(unsigned id) { return String::loadFromResource(id, YV_1_1::theModule()); }

String formatWithName(const String& format, const String& name) {
  String text;
  // The name is an argument, so a percent sign in it stays plain text.
  text.printf_apply(format.c_str(), name.c_str());
  return text;
}

int showMessageFromResource(unsigned id, unsigned type, unsigned help) {
  return SyncMessageBoxUserInform(resourceText(id), type, help);
}

}  // namespace uZv7m5p1i3199t0
