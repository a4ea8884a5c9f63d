#include "attrcontainer/attrlookup.h"

#include <cstring>
#include <cwctype>
#include <type_traits>

#include "attributes/attrvalueops.h"
#include "core/module_globals.h"
#include "uzlib/appinterface.h"
#include "uzlib/object.h"

namespace YV_1_1::attrlookup {

uZ::Observer* byName(uZ::AttrContainer& container, const String& name) {
  // The framework answers through a const interface; the container itself is ours to change.
  return const_cast<uZ::Observer*>(container.inqObserver(name));
}

uZ::Attribute* attributeAt(const uZ::AttrContainer& container, int index) {
  const auto token = static_cast<unsigned>(index);
  if (token < container.getNumClassAttributes()) return container.getAttribute(token);
  if (const uZ::CustomAttributeList* list = container.getCustomAttributes()) {
    const unsigned k = token - list->firstToken();
    if (k < list->size()) return list->at(k);
  }
  return nullptr;
}

uZ::Attribute* asAttribute(uZ::Observer* observer) {
  const uZClass* cls = observer ? observer->getClassType() : nullptr;
  return cls && cls->isDerivedFrom(uZ::Attribute::Class()) ? static_cast<uZ::Attribute*>(observer) : nullptr;
}

bool guardOn() {
  const uZ::AppInterface* app = theMainApp();
  return app == nullptr || app->stringAttrGuardLevel() > 0;
}

namespace {
bool isObject(const uZ::AttrContainer& container) {
  const uZClass* cls = container.getClassType();
  return cls && cls->isDerivedFrom(uZ::Object::Class());
}
}  // namespace

bool isProtected(const uZ::Attribute& attribute) {
  const uZ::AttrContainer* owner = attribute.getLocation(~0u);
  return owner && isObject(*owner) && owner->getAttrToken(&attribute) == kProtectedStringAttrToken;
}

bool isProtectedIndex(const uZ::AttrContainer& container, int index) {
  return index == static_cast<int>(kProtectedStringAttrToken) && isObject(container);
}

bool valueTypeName(const uZ::AttrContainer& container, int index, String& type) {
  constexpr std::size_t kHead = 5;  // "Attr<"
  constexpr std::size_t kTail = 1;  // ">"
  const uZ::Attribute* attribute = attributeAt(container, index);
  const uZClass* cls = attribute ? attribute->getClassType() : nullptr;
  const wchar_t* name = cls ? cls->getName() : nullptr;
  const std::size_t n = name ? std::wcslen(name) : 0;
  if (n < kHead + kTail) return false;  // no type name between head and tail
  type = String(name + kHead, n - kHead - kTail);
  return true;
}

// ---- The checked text form ----

namespace {

bool onlyWhiteSpace(const String& text) {
  for (std::size_t i = 0; i < text.length(); ++i)
    if (!std::iswspace(static_cast<wint_t>(text.at(i)))) return false;
  return true;
}

// The first and the last character that is no white space (0 for none).
wchar_t firstNonSpace(const String& text) {
  for (std::size_t i = 0; i < text.length(); ++i)
    if (!std::iswspace(static_cast<wint_t>(text.at(i)))) return text.at(i);
  return 0;
}
wchar_t lastNonSpace(const String& text) {
  for (std::size_t i = text.length(); i > 0; --i)
    if (!std::iswspace(static_cast<wint_t>(text.at(i - 1)))) return text.at(i - 1);
  return 0;
}

// A value whose every byte differs from the default's where the reader writes: a
// component the text does not give keeps this, and the two readings then differ.
template <class F>
F otherStart() {
  F v{};
  std::memset(static_cast<void*>(&v), 0x5A, sizeof v);
  if constexpr (std::is_same_v<F, bool>) v = true;
  return v;
}

// Reads the text from a start value; true when nothing but white space is left.
template <class F>
bool readFrom(const String& text, F& value) {
  String work(text);
  uZ::attrvalue::readText(work, value);
  return onlyWhiteSpace(work);
}

template <class F>
bool readsWholeAs(const String& text) {
  if constexpr (std::is_same_v<F, String>) {
    return true;  // the whole text is the value
  } else if constexpr (uZ::attrvalue::IsVector<F>::value || std::is_same_v<F, std::set<String>>) {
    // A vector reads to its closing brace or to the first element that does not read whole.
    F value{};
    return firstNonSpace(text) == L'{' && lastNonSpace(text) == L'}' && readFrom(text, value);
  } else {
    // Every component read: two readings from different start values agree in every byte.
    F a{};
    F b = otherStart<F>();
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bitwise on purpose, a read NaN must match itself
    return readFrom(text, a) && readFrom(text, b) && std::memcmp(&a, &b, sizeof a) == 0;
  }
}

}  // namespace

bool readsWhole(const uZ::Attribute& attribute, const String& text) {
  auto* observer = const_cast<uZ::Attribute*>(&attribute);
#define YV_READS_WHOLE(F, NAME) \
  if (asTyped<F>(observer)) return readsWholeAs<F>(text);
  YV_ATTR_VALUE_TYPES(YV_READS_WHOLE)
  YV_ATTR_EXTRA_VALUE_TYPES(YV_READS_WHOLE)
#undef YV_READS_WHOLE
  return false;  // an attribute of a kind without text form here
}

}  // namespace YV_1_1::attrlookup
