/*
 * Searches the entries in array order in both directions, so where a key or a token occurs twice
 * the first entry wins; the cost grows with the table.
 */
#include "uzbase/keytable.h"

#include <cwchar>

namespace uZv7m5p1i3199t0 {

int KeyTable::keyToToken(const String& key) const noexcept {
  if (key.isNull()) return NoToken;
  const std::wstring_view k = key.view();
  for (std::size_t i = 0; i < count_; ++i)
    if (k == std::wstring_view(entries_[i].key)) return entries_[i].token;
  return NoToken;
}

String KeyTable::tokenToKey(int token) const {
  for (std::size_t i = 0; i < count_; ++i)
    if (entries_[i].token == token) return String(entries_[i].key);
  return String::NIL;
}

}  // namespace uZv7m5p1i3199t0
