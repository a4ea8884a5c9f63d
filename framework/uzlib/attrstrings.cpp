/*
 * Maps between well-known texts and their tokens by a linear search of one constant table, which
 * serves both directions.
 */
#include "uzlib/attrstrings.h"

#include <cwchar>

namespace uZv7m5p1i3199t0 {
namespace {

struct Entry {
  unsigned token;
  const wchar_t* text;
};

constexpr Entry Table[] = {
    {AttrStrings::RootChanged, L"rootChanged"},
    {AttrStrings::ObjectSelectionChanged, L"objectSelectionChanged"},
    {AttrStrings::PointSelectionChanged, L"pointSelectionChanged"},
    {AttrStrings::TaskAdded, L"taskAdded"},
};

}  // namespace

unsigned AttrStrings::token(const String& text) {
  // The comparison is exact and case-sensitive, so "RootChanged" gives NoToken while "rootChanged"
  // gives 41.
  for (const Entry& e : Table)
    if (std::wcscmp(text.stringValue(), e.text) == 0) return e.token;
  return NoToken;
}

String AttrStrings::text(unsigned token) {
  for (const Entry& e : Table)
    if (e.token == token) return String(e.text);
  return String::NIL;
}

}  // namespace uZv7m5p1i3199t0
