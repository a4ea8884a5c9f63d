#pragma once
// A fixed two-way table between keywords and integer tokens. Tables are built from static
// arrays of literals, so a table can be a constant-initialised static that any start-up
// code may use, whatever the order of initialisation.
#include <cstddef>

#include "platform/export.h"
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0 {

class UZ_API KeyTable {
 public:
  struct Entry {
    const wchar_t* key;
    int token;
  };
  static constexpr int NoToken = -1;

  constexpr KeyTable(const Entry* entries, std::size_t count) noexcept : entries_(entries), count_(count) {}
  template <std::size_t N>
  constexpr explicit KeyTable(const Entry (&entries)[N]) noexcept : entries_(entries), count_(N) {}

  // The token of a key (exact, case-sensitive match), or NoToken; the null text has none.
  int keyToToken(const String& key) const noexcept;
  // The key of a token, or String::NIL.
  String tokenToKey(int token) const;

 private:
  const Entry* entries_;
  std::size_t count_;
};

}  // namespace uZv7m5p1i3199t0
