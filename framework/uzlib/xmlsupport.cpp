#include "uzlib/xmlsupport.h"

// UTF-8 mode: the documents and String's UTF-8 forms meet without a wide character mode.
#include <algorithm>
#include <istream>
#include <map>
#include <ostream>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "attributes/attr.h"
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

// The element's text: plain character data only (CDATA allowed), no nested elements.
bool textOf(const pugi::xml_node& element, std::string* text) {
  text->clear();
  for (const pugi::xml_node& child : element.children()) {
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) return false;
    *text += child.value();
  }
  return true;
}

void assign(AttrContainer& container, Attribute* attribute, const String& value) {
  if (auto* text = dynamic_cast<Attr<String>*>(attribute))
    text->setValue(value, &container, nullptr);
  else
    attribute->assignFrom(value, &container, nullptr);
}

// The key/value pairs of the document, or a result code.
int collect(const pugi::xml_node& root, std::map<std::string, std::string>* values) {
  for (const pugi::xml_attribute& a : root.attributes()) {
    if (std::string(a.name()) != kNameKey) return XMLSupport::BadElement;
    (*values)[kNameKey] = a.value();
  }
  for (const pugi::xml_node& child : root.children()) {
    if (child.type() == pugi::node_comment || isLayout(child)) continue;
    if (child.type() != pugi::node_element || std::string(child.name()) != kAttrElement) return XMLSupport::BadElement;
    const pugi::xml_attribute key = child.attribute(kKeyAttribute);
    if (!key || std::string(key.value()).empty() || std::string(key.value()) == kNameKey ||
        child.first_attribute().next_attribute())
      return XMLSupport::BadElement;
    std::string text;
    if (!textOf(child, &text)) return XMLSupport::BadElement;
    if (!values->emplace(key.value(), std::move(text)).second) return XMLSupport::DuplicateKey;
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
  pugi::xml_document doc;
  // No entity or doctype expansion happens in pugixml; parse_default keeps it plain. An
  // element's text of white space alone is its text too (pugixml drops it by default).
  const pugi::xml_parse_result parsed = doc.load_buffer(
      bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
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
    const std::string key = container.getAttrName(token).stringUTF8();
    const std::string value = attribute->valueToString().stringUTF8();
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
