#include "uzlib/installations.h"

#include <string>

#include "attributes/attr.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(StringSetAttr, L"StringSetAttr", Attribute, frameworkModule())
UZ_IMPLEMENT_CLASS(InstallationRecord, L"InstallationRecord", AttrContainer, frameworkModule())
UZ_IMPLEMENT_CLASS(Installations, L"Installations", AttrContainer, frameworkModule())

StringSetAttr::StringSetAttr(CreateType type, const Attribute* source) : Attribute(type, source) {
  if (const auto* other = dynamic_cast<const StringSetAttr*>(source); other && type != CreateWithoutSource)
    value_ = other->value_;
}

StringSetAttr::~StringSetAttr() = default;

StringSetAttr::value_type& StringSetAttr::valueHolder() {
  if (Attribute::isCachedAttributePending()) {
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

void StringSetAttr::assignFrom(const String& text, Observer* changer, void* data) {
  String work(text);
  wchar_t open = 0;
  if (!work.eatwhite().extract(open) || open != L'{') return;
  value_type parsed;
  for (;;) {
    work.eatwhite();
    if (work.isEmpty()) return;  // no closing brace
    if (work.at(0) == L'}') break;
    String item;
    if (!work.extract(item) || item.length() < 2 || item.at(0) != L'"') return;
    String name(item.view().substr(1, item.length() - 2));
    parsed.insert(name.escToControls(true));
  }
  preTouch(changer, data);
  valueHolder() = std::move(parsed);
  touch(changer, data);
}

String StringSetAttr::valueToString() const {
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
