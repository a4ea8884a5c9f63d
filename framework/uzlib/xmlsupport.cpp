#include "uzlib/xmlsupport.h"

// UTF-8 mode: the documents and String's UTF-8 forms meet without a wide character mode.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "attributes/attr.h"
#include "platform/utf8.h"
#include "uzlib/attrcontainer.h"

namespace uZv7m5p1i3199t0 {

namespace {

constexpr const char* kNameKey = "name";
constexpr const char* kAttrElement = "attr";
constexpr const char* kKeyAttribute = "key";

// Reads at most limit + 1 bytes, so that an oversized stream is told from a full one.
bool readBounded(std::istream& in, std::size_t limit, std::string* out) {
  out->clear();
  char buffer[8192];
  while (in.good() && out->size() <= limit) {
    in.read(buffer, sizeof buffer);
    out->append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return out->size() <= limit;
}

std::string className(const AttrContainer& container) {
  return String(container.getClassType()->getName()).stringUTF8();
}

// Writes the document to a stream with every carriage return as a character reference:
// pugixml writes one raw in text, where a reader's line-end normalisation makes it a line
// feed (in attribute values pugixml writes the reference itself).
class CarriageReturnsAsReferences : public pugi::xml_writer {
 public:
  explicit CarriageReturnsAsReferences(std::ostream& out) : out_(out) {}
  void write(const void* data, std::size_t size) override {
    const std::string_view bytes(static_cast<const char*>(data), size);
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t cr = std::min(bytes.find('\r', at), bytes.size());
      out_.write(bytes.data() + at, static_cast<std::streamsize>(cr - at));
      if (cr < bytes.size()) out_ << "&#13;";
      at = cr + 1;
    }
  }

 private:
  std::ostream& out_;
};

// Text of white space alone between the root's elements is the layout of the document.
bool isLayout(const pugi::xml_node& node) {
  if (node.type() != pugi::node_pcdata) return false;
  const std::string_view text = node.value();
  return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// A character that XML allows in a document (its Char production).
bool isXmlChar(std::uint64_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool allXmlChars(std::wstring_view text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return isXmlChar(static_cast<std::uint32_t>(c)); });
}

// A numeric character reference's value ("#65", "#x41"); false when the body is not one.
bool numericReference(std::string_view body, std::uint64_t* value) {
  if (body.size() < 2 || body[0] != '#') return false;
  const bool hex = body[1] == 'x';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *value, hex ? 16 : 10);
  if (error == std::errc::result_out_of_range) *value = UINT64_MAX;  // a reference, but to no character
  return end == digits.data() + digits.size() && (error == std::errc() || error == std::errc::result_out_of_range);
}

// Text as the document holds it (pugixml leaves references alone here) with its references
// replaced; false for a character reference to a character XML does not allow, which
// pugixml would turn into the end of the text ("&#0;") or into bytes that are not UTF-8.
// As pugixml does, an '&' that begins no complete reference to a character or to one of
// the five entities XML defines stays as it stands.
bool decodeReferences(std::string_view raw, std::string* out) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
  out->clear();
  for (std::size_t at = 0; at < raw.size(); ++at) {
    const std::size_t semicolon = raw[at] == '&' ? raw.find(';', at) : std::string_view::npos;
    if (semicolon == std::string_view::npos) {
      out->push_back(raw[at]);
      continue;
    }
    const std::string_view body = raw.substr(at + 1, semicolon - at - 1);
    std::uint64_t value = 0;
    if (numericReference(body, &value)) {
      if (!isXmlChar(value)) return false;
      out->append(yvplatform::toUtf8(std::wstring(1, static_cast<wchar_t>(value))));
      at = semicolon;
      continue;
    }
    const auto* entity =
        std::find_if(std::begin(kEntities), std::end(kEntities), [&](const auto& e) { return e.first == body; });
    if (entity == std::end(kEntities)) {
      out->push_back('&');
      continue;
    }
    out->push_back(entity->second);
    at = semicolon;
  }
  return true;
}

// The element's text: plain character data only (CDATA allowed, taken as it stands), no
// nested elements; its references replaced. A result code.
int textOf(const pugi::xml_node& element, std::string* text) {
  text->clear();
  std::string decoded;
  for (const pugi::xml_node& child : element.children()) {
    if (child.type() == pugi::node_cdata) {
      *text += child.value();
      continue;
    }
    if (child.type() != pugi::node_pcdata) return XMLSupport::BadElement;
    if (!decodeReferences(child.value(), &decoded)) return XMLSupport::BadReference;
    *text += decoded;
  }
  return XMLSupport::Ok;
}

// pugixml takes an attribute given twice on one element; XML does not.
bool hasDuplicateAttribute(const pugi::xml_node& element) {
  std::set<std::string_view> names;
  for (const pugi::xml_attribute& a : element.attributes())
    if (!names.insert(a.name()).second) return true;
  return false;
}

void assign(AttrContainer& container, Attribute* attribute, const String& value) {
  if (auto* text = dynamic_cast<Attr<String>*>(attribute))
    text->setValue(value, &container, nullptr);
  else
    attribute->assignFrom(value, &container, nullptr);
}

// The key/value pairs of the document, or a result code.
int collect(const pugi::xml_node& root, std::map<std::string, std::string>* values) {
  if (hasDuplicateAttribute(root)) return XMLSupport::DuplicateAttribute;
  std::string decoded;
  for (const pugi::xml_attribute& a : root.attributes()) {
    if (std::string(a.name()) != kNameKey) return XMLSupport::BadElement;
    if (!decodeReferences(a.value(), &decoded)) return XMLSupport::BadReference;
    (*values)[kNameKey] = decoded;
  }
  for (const pugi::xml_node& child : root.children()) {
    if (child.type() == pugi::node_comment || isLayout(child)) continue;
    if (child.type() != pugi::node_element || std::string(child.name()) != kAttrElement) return XMLSupport::BadElement;
    if (hasDuplicateAttribute(child)) return XMLSupport::DuplicateAttribute;
    const pugi::xml_attribute key = child.attribute(kKeyAttribute);
    std::string keyText;
    if (!key || child.first_attribute().next_attribute()) return XMLSupport::BadElement;
    if (!decodeReferences(key.value(), &keyText)) return XMLSupport::BadReference;
    if (keyText.empty() || keyText == kNameKey) return XMLSupport::BadElement;
    std::string text;
    if (const int r = textOf(child, &text); r != XMLSupport::Ok) return r;
    if (!values->emplace(std::move(keyText), std::move(text)).second) return XMLSupport::DuplicateKey;
  }
  return XMLSupport::Ok;
}

}  // namespace

XMLSupport* XMLSupport::the() {
  static XMLSupport instance;
  return &instance;
}

int XMLSupport::fromXMLv2(std::istream& in, AttrContainer& container) {
  std::string bytes;
  if (!readBounded(in, MaxDocumentBytes, &bytes)) return TooLarge;
  bool utf8 = true;
  const std::wstring text = yvplatform::fromUtf8(bytes, &utf8);
  if (!utf8) return NotUtf8;
  // A character XML does not allow is refused where it stands as it is where a reference
  // names it (pugixml takes it, and the written document would hold it as a reference).
  if (!allXmlChars(text)) return NotWellFormed;
  pugi::xml_document doc;
  // No entity or doctype expansion happens in pugixml. References are left in the text
  // (no parse_escapes) and replaced by decodeReferences, which refuses what XML refuses. An
  // element's text of white space alone is its text too (pugixml drops it by default).
  const unsigned options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_ws_pcdata_single;
  const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
  if (!parsed) return NotWellFormed;
  const pugi::xml_node root = doc.document_element();
  if (!root || className(container) != root.name()) return WrongRoot;
  // One document: nothing but comments and declarations beside the root.
  for (const pugi::xml_node& top : doc.children())
    if (top.type() == pugi::node_element && top != root) return NotWellFormed;
  std::map<std::string, std::string> values;
  if (const int r = collect(root, &values); r != Ok) return r;
  for (const auto& [key, value] : values)
    if (Attribute* attribute = container.getAttribute(String::fromUTF8(key)))
      assign(container, attribute, String::fromUTF8(value));
  return Ok;
}

bool XMLSupport::toXMLv2(std::ostream& out, AttrContainer& container) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child(className(container).c_str());
  for (unsigned token = 0; token < container.getNumAttributes(); ++token) {
    Attribute* attribute = container.getAttribute(token);
    if (!attribute) continue;
    const String text = attribute->valueToString();
    if (!allXmlChars(text.view())) return false;  // it would not read back
    const std::string key = container.getAttrName(token).stringUTF8();
    const std::string value = text.stringUTF8();
    if (key == kNameKey) {
      root.append_attribute(kNameKey).set_value(value.c_str());
      continue;
    }
    pugi::xml_node element = root.append_child(kAttrElement);
    element.append_attribute(kKeyAttribute).set_value(key.c_str());
    element.append_child(pugi::node_pcdata).set_value(value.c_str());
  }
  CarriageReturnsAsReferences writer(out);
  doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  return static_cast<bool>(out);
}

}  // namespace uZv7m5p1i3199t0
