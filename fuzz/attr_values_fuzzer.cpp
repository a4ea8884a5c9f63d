// Fuzzes the typed attributes' text and stream forms. The first byte chooses the value type
// (the 41 of the framework, in list order), the second the form: the text form
// (assignFrom), a stream block (readFrom) or a bare stream value (readValueFrom, format
// VALUE_ONLY); the rest is read in that form. Whatever reads is written again and must read
// back to the same value: its exact stream form (every bit) is compared, and for the text
// form the text too. A scan point's text cannot carry a normal whose sign bits disagree with
// the signs of its components (docs/attributes.md), so for the kinds that hold scan points
// the text form is compared as text only.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "attributes/attr.h"
#include "fuzzsupport.h"
#include "uzlib/modelstream.h"

using namespace uZv7m5p1i3199t0;
using yvfuzz::Input;

namespace {

struct Kind {
  Attribute* (*make)();
  bool exactText;  // the text form keeps every bit
};

template <class T>
Attribute* makeAttr() {
  return new Attr<T>(BaseNode::CreateNew, nullptr);
}

template <class T>
constexpr bool holdsScanPoints() {
  using Point = ScanPtColor<Vec3d<float>>;
  return std::is_same_v<T, Point> || std::is_same_v<T, std::vector<Point>>;
}

#define YV_FUZZ_KIND(T, NAME) {&makeAttr<T>, !holdsScanPoints<T>()},
constexpr Kind kKinds[] = {YV_ATTR_VALUE_TYPES(YV_FUZZ_KIND) YV_ATTR_EXTRA_VALUE_TYPES(YV_FUZZ_KIND)};
#undef YV_FUZZ_KIND

// The value in its exact form: the bare stream value, written whatever it is.
std::string exact(Attribute& a) {
  std::ostringstream os;
  WriteContextBase ctx(ModelFormat::VALUE_ONLY, true);
  YV_FUZZ_CHECK(a.writeTo(os, &ctx) == 0);
  return os.str();
}

// The attribute's block as the level above writes it: its lines, then the end of block.
std::string block(Attribute& a, bool writeDefaults) {
  std::ostringstream os;
  WriteContextBase ctx(ModelFormat::TEXT, writeDefaults);
  YV_FUZZ_CHECK(a.writeTo(os, &ctx) == 0);
  ctx.outFormat(os).endBlock();
  return os.str();
}

void textForm(const Kind& kind, const std::string& input) {
  SmartPtr<Attribute> a(kind.make()), b(kind.make());
  a->assignFrom(String::fromUTF8(input), nullptr, nullptr);
  const String text = a->valueToString();
  b->assignFrom(text, nullptr, nullptr);
  YV_FUZZ_CHECK(b->valueToString().compareEquality(text));
  if (kind.exactText) YV_FUZZ_CHECK(exact(*b) == exact(*a));
}

void streamBlock(const Kind& kind, const std::string& input, bool writeDefaults) {
  SmartPtr<Attribute> a(kind.make()), b(kind.make());
  std::istringstream is(input);
  ReadContextBase in(ModelFormat::TEXT);
  const int code = a->readFrom(is, &in);
  if (failureCode(code) != 0) return;
  const std::string written = block(*a, writeDefaults);
  std::istringstream again(written);
  ReadContextBase in2(ModelFormat::TEXT);
  YV_FUZZ_CHECK(b->readFrom(again, &in2) == 0);
  YV_FUZZ_CHECK(exact(*b) == exact(*a));
  YV_FUZZ_CHECK(block(*b, writeDefaults) == written);
}

void bareValue(const Kind& kind, const std::string& input) {
  SmartPtr<Attribute> a(kind.make()), b(kind.make());
  std::istringstream is(input);
  ReadContextBase in(ModelFormat::VALUE_ONLY);
  a->readValueFrom(is, &in);
  if (is.fail()) return;
  const std::string written = exact(*a);
  std::istringstream again(written);
  ReadContextBase in2(ModelFormat::VALUE_ONLY);
  b->readValueFrom(again, &in2);
  YV_FUZZ_CHECK(!again.fail());
  YV_FUZZ_CHECK(exact(*b) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const Kind& kind = kKinds[in.byte() % std::size(kKinds)];
  const unsigned form = in.byte();
  const std::string input = in.restAsText();
  switch (form % 3) {
    case 0: textForm(kind, input); break;
    case 1: streamBlock(kind, input, (form & 4) != 0); break;
    default: bareValue(kind, input); break;
  }
  return 0;
}
