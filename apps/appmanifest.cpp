/*
 * Builds the manifest's attribute container and gives its values as text. A new object holds no
 * attributes until init has declared one text attribute for each token; after that, values are
 * read and set by token, and the key table turns the XML keys into tokens and back. Before init,
 * reading gives empty text and setting gives false. The API rule compares the version that the
 * manifest asks for with the host's own.
 */
#include "apps/appmanifest.h"

#include "attributes/attr.h"
#include "core/module_globals.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS_EX(AppManifest, L"AppManifest", AttrContainer::Class(), theModule(), new AppManifest())

namespace {

constexpr KeyTable::Entry kManifestKeys[] = {
    {L"version", AppManifest::VersionToken},
    {L"description", AppManifest::DescriptionToken},
    {L"app_dll", AppManifest::AppDllToken},
    {L"minimum_required_api", AppManifest::MinimumRequiredApiToken},
};
constexpr KeyTable kManifestKeyTable(kManifestKeys);

// The container's name attribute carries this key in the XML form.
constexpr const wchar_t* kNameKey = L"name";
constexpr const wchar_t* kDefaultVersion = L"1.0.0.0";

}  // namespace

const KeyTable& AppManifest::keyTable() { return kManifestKeyTable; }

AppManifest::AppManifest(CreateType type, const AttrContainer* source) : AttrContainer(type, source) {}

AppManifest::~AppManifest() = default;

void AppManifest::init(CreateType type, const AttrContainer* source) {
  if (getAttribute(NameToken)) return;  // built already
  // The tokens run without a gap from 0 to 4, so the loop covers each one; a new token must
  // continue the run and move the upper bound.
  for (unsigned token = NameToken; token <= MinimumRequiredApiToken; ++token) {
    const Attribute* from = source ? source->getAttribute(token) : nullptr;
    SmartPtr<Attribute> attribute(new Attr<String>(from ? type : CreateNew, from));
    declareAttributeAt(token, token == NameToken ? String(kNameKey) : keyTable().tokenToKey(static_cast<int>(token)),
                       attribute.get());
  }
  if (source) return;
  setValue(NameToken, String(Class()->getName()));
  setValue(VersionToken, String(kDefaultVersion));
  setValue(DescriptionToken, String::EMPTY);
  setValue(AppDllToken, String::EMPTY);
  setValue(MinimumRequiredApiToken, version.getApiVersion().getReleaseNumbers());
}

AttrContainer* AppManifest::duplicate(CreateType type) const {
  const AttrContainer* source = type == Attribute::CreateWithoutSource ? nullptr : this;
  auto* copy = new AppManifest(type, source);
  // The temporary reference keeps the copy alive through init; the result is handed out
  // with the count the constructor left.
  BaseNode::addReference(copy);
  copy->init(type, source);
  BaseNode::unpinReference(copy);
  return copy;
}

unsigned AppManifest::getAttrToken(const String& key) const {
  // A key counts once its attribute exists (init asks while it declares them).
  const int token = keyTable().keyToToken(key);
  if (token != KeyTable::NoToken && getAttribute(static_cast<unsigned>(token))) return static_cast<unsigned>(token);
  return AttrContainer::getAttrToken(key);
}

String AppManifest::getAttrName(unsigned token) const {
  // Token 0 is not in the table, so the key of the name attribute comes from the container.
  String key = keyTable().tokenToKey(static_cast<int>(token));
  return key.isNull() ? AttrContainer::getAttrName(token) : key;
}

String AppManifest::getValue(unsigned token) const {
  const auto* text = dynamic_cast<const Attr<String>*>(getAttribute(token));
  return text ? text->valueHolder()->value : String::EMPTY;
}

bool AppManifest::setValue(unsigned token, const String& value) {
  // A missing attribute and one of another type both give null here, hence false.
  auto* text = dynamic_cast<Attr<String>*>(getAttribute(token));
  return text && text->trySetValue(value, this, nullptr);
}

int AppManifest::checkApiVersion(VersionNum* required) const {
  VersionNum parsed;
  if (!parsed.setVersionNumbersFrom(getMinimumRequiredApi())) return 1;
  // Filled before the comparison, so the caller learns the required version with status 20 too.
  if (required) *required = parsed;
  // Both sides are masked: a host of the same release but a lower internal level than required
  // gives 0, not 20.
  return version.getApiVersion().maskInternalLevel() < parsed.maskInternalLevel() ? 20 : 0;
}

}  // namespace uZv7m5p1i3199t0
