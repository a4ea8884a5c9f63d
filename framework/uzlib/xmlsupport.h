#pragma once
// The framework's XML form of an attribute container (docs/manifest.md):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <AppManifest name="My App">
//     <attr key="version">1.2.0.0</attr>
//   </AppManifest>
//
// The root element is named after the container's class, its "name" attribute goes to the
// container's attribute "name", and each <attr> element's text goes to the attribute of
// that key through its text form. Read and written in UTF-8.
#include <cstddef>
#include <iosfwd>

#include "platform/export.h"
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0 {

class AttrContainer;

class UZ_API XMLSupport {
 public:
  // Results of fromXMLv2; every code but Ok counts as failure under failureCode.
  static constexpr int Ok = 0;
  static constexpr int NotWellFormed = 0x7101;  // not XML, or not one well-formed document
  static constexpr int WrongRoot = 0x7102;      // the root element does not name the container's class
  static constexpr int BadElement = 0x7103;     // an element other than <attr key="...">, or nested markup
  static constexpr int DuplicateKey = 0x7104;   // a key (or the name) given twice
  static constexpr int TooLarge = 0x7105;       // more than MaxDocumentBytes of input
  static constexpr int NotUtf8 = 0x7106;        // bytes that are not well-formed UTF-8
  static constexpr int DuplicateAttribute = 0x7107;  // an XML attribute given twice on one element
  // a character reference to a character XML does not allow (U+0000, say)
  static constexpr int BadReference = 0x7108;
  // Bound of a document read from a stream.
  static constexpr std::size_t MaxDocumentBytes = 1u << 20;

  static XMLSupport* the();

  // Fills the container from the stream's bytes. Keys the container has no attribute for
  // are skipped (a newer writer may know more keys); nothing is changed unless the whole
  // document is acceptable.
  int fromXMLv2(std::istream& in, AttrContainer& container);
  // Writes the container's attributes (the "name" attribute as the root's name), in
  // token order. False when the stream fails, and, with nothing written, when a value holds
  // a character that XML does not allow (no document could carry it).
  bool toXMLv2(std::ostream& out, AttrContainer& container);
};

}  // namespace uZv7m5p1i3199t0
