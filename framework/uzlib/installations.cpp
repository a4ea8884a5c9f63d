/*
 * Keeps sets of app names as attributes, groups two of them with a name in a record, and hands out
 * the current record. Text passes through assignFrom, which parses it into a temporary set and
 * then swaps that in between preTouch and touch; valueToString writes the same form back. Reads
 * and writes of the set go through valueHolder, so both follow a pending cached attribute.
 */
#include "uzlib/installations.h"

#include <string>

#include "attributes/attr.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(StringSetAttr, L"StringSetAttr", Attribute, frameworkModule())
UZ_IMPLEMENT_CLASS(InstallationRecord, L"InstallationRecord", AttrContainer, frameworkModule())
UZ_IMPLEMENT_CLASS(Installations, L"Installations", AttrContainer, frameworkModule())

StringSetAttr::StringSetAttr(CreateType type, const Attribute* source) : Attribute(type, source) {
  // A null source or one of another class leaves the set empty, as does CreateWithoutSource even
  // when a source is given.
  if (const auto* other = dynamic_cast<const StringSetAttr*>(source); other && type != CreateWithoutSource)
    value_ = other->value_;
}

StringSetAttr::~StringSetAttr() = default;

StringSetAttr::value_type& StringSetAttr::valueHolder() {
  if (Attribute::isCachedAttributePending()) {
    // Without attached info, or with a cached attribute of another class, the own set is used even
    // while one is pending.
    if (auto* info = findNotifyInfo<CachedAttributeInfo>())
      if (auto* cached = dynamic_cast<StringSetAttr*>(info->getCachedAttribute().get())) return cached->value_;
  }
  return value_;
}

Attribute* StringSetAttr::duplicateAttr(CreateType type, const void* /*kindSelector*/) const {
  return new StringSetAttr(type, this);
}

Attribute& StringSetAttr::operator=(const Attribute& source) {
  if (const auto* other = dynamic_cast<const StringSetAttr*>(&source); other && other != this)
    valueHolder() = other->valueHolder();
  return *this;
}

namespace {

// The next double-quoted item of text (escapes resolved), or false when there is none or
// it is not closed.
bool takeQuoted(std::wstring_view& text, String* item) {
  if (text.empty() || text.front() != L'"') return false;
  // A backslash skips the character after it, so an escaped quote does not end the item: for
  // "a\"b" j goes 1, 2, 4, 5 and six characters are consumed. On failure text stays unmoved.
  std::size_t j = 1;
  while (j < text.size() && text[j] != L'"') j += (text[j] == L'\\' && j + 1 < text.size()) ? 2 : 1;
  if (j >= text.size()) return false;
  String name(std::wstring(text.substr(1, j - 1)));
  *item = name.escToControls(true);
  text.remove_prefix(j + 1);
  return true;
}

void skipWhite(std::wstring_view& text) {
  while (!text.empty() &&
         (text.front() == L' ' || text.front() == L'\t' || text.front() == L'\n' || text.front() == L'\r'))
    text.remove_prefix(1);
}

}  // namespace

void StringSetAttr::assignFrom(const String& text, Observer* changer, void* data) {
  std::wstring_view rest = text.view();
  skipWhite(rest);
  if (rest.empty() || rest.front() != L'{') return;
  rest.remove_prefix(1);
  // Names collect here first, so a malformed list returns with the value unchanged and without
  // preTouch or touch. Repeated names collapse into one, and text after the closing brace is
  // ignored.
  value_type parsed;
  for (;;) {
    skipWhite(rest);
    if (rest.empty()) return;  // no closing brace
    if (rest.front() == L'}') break;
    String name;
    if (!takeQuoted(rest, &name)) return;
    parsed.insert(name);
  }
  preTouch(changer, data);
  valueHolder() = std::move(parsed);
  touch(changer, data);
}

String StringSetAttr::valueToString() const {
  // Names come out in the set's sort order; an empty set gives "{ } ", which assignFrom reads back
  // as empty.
  String out(L"{");
  for (const String& name : valueHolder()) {
    String quoted(name);
    out << L" \"" << quoted.controlsToEsc(true) << L"\"";
  }
  out << L" } ";
  return out;
}

void StringSetAttr::readValueFrom(std::istream& /*is*/, ReadContextBase* /*ctx*/) {}

InstallationRecord::InstallationRecord() {
  declareAttributeAt(NameToken, String(L"name"), new Attr<String>(CreateNew, nullptr));
  declareAttributeAt(InstalledAppsToken, String(L"installedApps"), new StringSetAttr());
  declareAttributeAt(ActiveAppsToken, String(L"activeApps"), new StringSetAttr());
}

InstallationRecord::~InstallationRecord() = default;

StringSetAttr* InstallationRecord::appSet(unsigned token) const {
  // NameToken is turned away too, as its attribute holds a string and not a set.
  if (token != InstalledAppsToken && token != ActiveAppsToken) return nullptr;
  return dynamic_cast<StringSetAttr*>(getAttribute(token));
}

Installations::Installations() : current_(new InstallationRecord()) {}

Installations::~Installations() = default;

int Installations::getCurrentInstallation(SmartPtr<AttrContainer>& record) {
  record.reset();
  record = current_.get();
  return record ? 0 : 1;
}

void Installations::setCurrentInstallation(const SmartPtr<AttrContainer>& record) { current_.set(record); }

}  // namespace uZv7m5p1i3199t0
