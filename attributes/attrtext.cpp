#include "attributes/attrtext.h"

#include <cmath>
#include <type_traits>

namespace YV_1_1 {
namespace {

using ScanPoint = ScanPtColor<Vec3d<float>>;

// --- writing

template <class V>
void appendComponents(String& text, const V& v) {
  for (unsigned i = 0; i < V::size(); ++i) text << v[i] << L' ';
}

void appendScanPoint(String& text, const ScanPoint& p) {
  appendComponents(text, p.getPosition());
  text << L' ';
  appendComponents(text, p.getNormal().unpack());
  text << L' ';
  const Vec4d<std::uint8_t> g = p.getColorGroup();
  for (unsigned i = 0; i < 4; ++i) text << static_cast<unsigned char>(g[i]) << L' ';
}

template <class E>
void appendElement(String& text, const E& e) {
  if constexpr (std::is_arithmetic_v<E>) {
    text << e;
  } else if constexpr (std::is_same_v<E, String>) {
    String quoted(e);
    quoted.controlsToEsc(true);
    text << L'"' << quoted << L'"';
  } else if constexpr (std::is_same_v<E, ScanPoint>) {
    appendScanPoint(text, e);
  } else {
    appendComponents(text, e);
  }
}

template <class C>
String& appendSequence(String& text, const C& c) {
  text << L'{';
  for (const auto& e : c) {
    text << L' ';
    appendElement(text, e);
  }
  text << L" } ";
  return text;
}

// --- reading

// All components or nothing of the element: a component that cannot be read stops the
// reading; the components read before it are kept.
template <class V>
bool readComponents(String& text, V& v) {
  for (unsigned i = 0; i < V::size(); ++i)
    if (!text.extract(v[i])) return false;
  return true;
}

// Packs a normal read from a text. Truncating after the scaling can land one step below the
// field that an unpacked normal came from (4.9999... gives 4, and 63.9999... misses the
// fold at 64), and packing takes no sign from a zero component, which an unpacked normal's
// text shows ("-0"); when an encoding one step away in the unfolded fields, with the signs
// of the text, unpacks to exactly the normal read (zeros' signs included), that encoding is
// the one the text was written from.
PackedNormal packReadNormal(const Vec3d<double>& n) {
  const std::uint16_t packed = PackedNormal::pack(n);
  const auto same = [](double a, double b) { return a == b && std::signbit(a) == std::signbit(b); };
  const auto unpacksTo = [&](std::uint16_t bits) {
    const Vec3d<double> u = PackedNormal::unpack(bits);
    return same(u.x, n.x) && same(u.y, n.y) && same(u.z, n.z);
  };
  if (unpacksTo(packed)) return PackedNormal(packed);
  const int signs =
      (std::signbit(n.x) ? 0x8000 : 0) | (std::signbit(n.y) ? 0x4000 : 0) | (std::signbit(n.z) ? 0x2000 : 0);
  int x = (packed >> 7) & 0x3F, y = packed & 0x7F;
  if (x + y >= 127) {
    x = 127 - x;
    y = 127 - y;
  }
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      int fx = x + dx, fy = y + dy;
      if (fx < 0 || fy < 0 || fx + fy > 126) continue;
      if (fx >= 64) {
        fx = 127 - fx;
        fy = 127 - fy;
      }
      const auto bits = static_cast<std::uint16_t>(signs | (fx << 7) | fy);
      if (unpacksTo(bits)) return PackedNormal(bits);
    }
  }
  return PackedNormal(packed);
}

bool readScanPoint(String& text, ScanPoint& p) {
  Vec3d<float> pos = p.getPosition();
  const bool havePos = readComponents(text, pos);
  p.setPosition(pos);
  if (!havePos) return false;
  Vec3d<double> n;
  if (!readComponents(text, n)) return false;
  p.setNormal(packReadNormal(n));
  Vec4d<std::uint8_t> g = p.getColorGroup();
  bool haveGroup = true;
  for (unsigned i = 0; i < 4 && haveGroup; ++i) {
    unsigned char b = g[i];
    haveGroup = text.extract(b);
    if (haveGroup) g[i] = b;
  }
  p.setColorGroup(g);
  return haveGroup;
}

template <class E>
bool readElement(String& text, E& e) {
  if constexpr (std::is_arithmetic_v<E>) {
    return text.extract(e);
  } else if constexpr (std::is_same_v<E, String>) {
    String item;
    if (!text.extract(item)) return false;
    item.escToControls(true);
    e = item;
    return true;
  } else if constexpr (std::is_same_v<E, ScanPoint>) {
    return readScanPoint(text, e);
  } else {
    return readComponents(text, e);
  }
}

template <class E, class Add>
void readSequence(String& text, Add add) {
  wchar_t brace;
  // The opening brace, taken without a test once the white space in front is skipped.
  text.eatwhite();
  text.extract(brace);
  for (;;) {
    text.eatwhite();
    if (text.isEmpty()) return;
    if (text.at(0) == L'}') {
      text.extract(brace);
      return;
    }
    E e{};
    // An element that cannot be read whole ends the vector: nothing after it is a value.
    if (!readElement(text, e)) return;
    add(std::move(e));
  }
}

template <class E>
String& readVector(String& text, std::vector<E>& v) {
  v.clear();
  readSequence<E>(text, [&](E&& e) { v.push_back(std::move(e)); });
  return text;
}

}  // namespace

#define YV_TEXT_COMPOSITE(V)                                                        \
  String& operator<<(String& text, const V& v) {                                    \
    appendComponents(text, v);                                                      \
    return text;                                                                    \
  }                                                                                 \
  String& operator>>(String& text, V& v) {                                          \
    readComponents(text, v);                                                        \
    return text;                                                                    \
  }
YV_TEXT_COMPOSITE(SVec2d<unsigned short>)
YV_TEXT_COMPOSITE(SVec2d<int>)
YV_TEXT_COMPOSITE(SVec2d<float>)
YV_TEXT_COMPOSITE(SVec2d<double>)
YV_TEXT_COMPOSITE(SVec3d<unsigned short>)
YV_TEXT_COMPOSITE(Vec3d<float>)
YV_TEXT_COMPOSITE(Vec3d<double>)
YV_TEXT_COMPOSITE(Vec4d<float>)
YV_TEXT_COMPOSITE(Vec4d<double>)
#undef YV_TEXT_COMPOSITE

String& operator<<(String& text, const ScanPoint& v) {
  appendScanPoint(text, v);
  return text;
}
String& operator>>(String& text, ScanPoint& v) {
  readScanPoint(text, v);
  return text;
}

#define YV_TEXT_VECTOR(E)                                                           \
  String& operator<<(String& text, const std::vector<E>& v) { return appendSequence(text, v); } \
  String& operator>>(String& text, std::vector<E>& v) { return readVector(text, v); }
YV_TEXT_VECTOR(signed char)
YV_TEXT_VECTOR(unsigned char)
YV_TEXT_VECTOR(short)
YV_TEXT_VECTOR(unsigned short)
YV_TEXT_VECTOR(int)
YV_TEXT_VECTOR(unsigned int)
YV_TEXT_VECTOR(double)
YV_TEXT_VECTOR(long long)
YV_TEXT_VECTOR(unsigned long long)
YV_TEXT_VECTOR(SVec2d<unsigned short>)
YV_TEXT_VECTOR(SVec2d<int>)
YV_TEXT_VECTOR(SVec2d<float>)
YV_TEXT_VECTOR(SVec2d<double>)
YV_TEXT_VECTOR(ScanPoint)
YV_TEXT_VECTOR(Vec3d<float>)
YV_TEXT_VECTOR(Vec3d<double>)
YV_TEXT_VECTOR(Vec4d<double>)
#undef YV_TEXT_VECTOR

String& operator>>(String& text, std::vector<String>& v) { return readVector(text, v); }

String& operator>>(String& text, std::set<String>& v) {
  v.clear();
  readSequence<String>(text, [&](String&& e) { v.insert(std::move(e)); });
  return text;
}

}  // namespace YV_1_1

namespace uZv7m5p1i3199t0::attrtext {
namespace {

template <class C>
void appendMatrixT(String& text, const Mat4d<C>& m) {
  for (unsigned i = 0; i < 16; ++i) {
    if (i) text << L", ";
    text << m[i];
  }
}

template <class C>
void readMatrixT(String& text, Mat4d<C>& m) {
  // The scalar extraction steps over the ", " in front of each later component.
  for (unsigned i = 0; i < 16; ++i) text.extract(m[i]);
}

}  // namespace

void appendMatrix(String& text, const Mat4d<float>& m) { appendMatrixT(text, m); }
void appendMatrix(String& text, const Mat4d<double>& m) { appendMatrixT(text, m); }
void readMatrix(String& text, Mat4d<float>& m) { readMatrixT(text, m); }
void readMatrix(String& text, Mat4d<double>& m) { readMatrixT(text, m); }
void appendTexts(String& text, const std::vector<String>& v) { YV_1_1::appendSequence(text, v); }
void appendTexts(String& text, const std::set<String>& v) { YV_1_1::appendSequence(text, v); }

}  // namespace uZv7m5p1i3199t0::attrtext
