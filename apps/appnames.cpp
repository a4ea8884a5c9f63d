/*
 * Judges names and paths by their text alone, without asking the file system. Both checks rest on
 * isSafeComponent: an app name is one such component with further limits, a relative path is a
 * chain of them. Nothing is corrected, only accepted or refused.
 */
#include "apps/appnames.h"

#include <string>
#include <string_view>

namespace uZv7m5p1i3199t0 {

namespace {

bool isControl(wchar_t c) { return c < 0x20 || c == 0x7F; }

// One component of a path: not empty, not "." or "..", no separator, no control character.
bool isSafeComponent(std::wstring_view part) {
  if (part.empty() || part == L"." || part == L"..") return false;
  for (wchar_t c : part)
    if (c == L'/' || c == L'\\' || isControl(c)) return false;
  return true;
}

}  // namespace

const wchar_t* appNameProblem(const String& name) {
  const std::wstring_view n = name.view();
  if (!isSafeComponent(n) || n.find(L'"') != std::wstring_view::npos)
    return L"the app name is no plain folder name (empty, \".\", \"..\", a separator, a quote or a control "
           L"character)";
  const std::string utf8 = name.stringUTF8();
  // Bytes count, not characters: 100 characters of three bytes each make 300 and are refused.
  if (utf8.size() > MaxAppNameBytes) return L"the app name is longer than 255 bytes";
  if (isInstallTemporary(utf8)) return L"the app name is that of an installer's temporary folder";
  return nullptr;
}

bool isSafeAppName(const String& name) { return appNameProblem(name) == nullptr; }

bool isSafeRelativePath(const String& path, bool folderAllowed) {
  std::wstring_view p = path.view();
  if (p.empty() || p.front() == L'/') return false;
  // "C:app.dll" has no separator, so the component check alone would accept it.
  if (p.size() >= 2 && p[1] == L':') return false;  // a drive prefix elsewhere
  if (p.back() == L'/') {
    if (!folderAllowed) return false;
    // Only one slash goes: "lib//" becomes "lib/", whose empty last component is refused below.
    p.remove_suffix(1);
  }
  while (true) {
    const auto slash = p.find(L'/');
    if (!isSafeComponent(p.substr(0, slash))) return false;
    if (slash == std::wstring_view::npos) return true;
    p.remove_prefix(slash + 1);
  }
}

}  // namespace uZv7m5p1i3199t0
