#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "yvbase/string.h"

using YV_1_1::String;

TEST(String, NilAndEmptyStayApart) {
  EXPECT_TRUE(String::NIL.isNull());
  EXPECT_FALSE(String::EMPTY.isNull());
  EXPECT_TRUE(String::NIL.isEmpty());
  EXPECT_TRUE(String::EMPTY.isEmpty());
  EXPECT_FALSE(String::NIL.compareEquality(String::EMPTY));
  EXPECT_LT(String::NIL.compare(String::EMPTY), 0);
  EXPECT_TRUE(String().isNull());
  EXPECT_STREQ(String::NIL.stringValue(), L"");
  // Copies of EMPTY share its one body.
  const auto before = String::EMPTY.body()->refCount();
  {
    String e = String::EMPTY;
    EXPECT_EQ(e.body(), String::EMPTY.body());
    EXPECT_EQ(String::EMPTY.body()->refCount(), before + 1);
  }
  EXPECT_EQ(String::EMPTY.body()->refCount(), before);
}

TEST(String, AppendingCopiesOnWrite) {
  String a(L"abc");
  String b = a;
  b << L'd' << 5 << L"xy";
  EXPECT_EQ(a.view(), L"abc");
  EXPECT_EQ(b.view(), L"abcd5xy");
  a << a;  // text from its own body
  EXPECT_EQ(a.view(), L"abcabc");
  String e = String::EMPTY;
  e << L"q";
  EXPECT_TRUE(String::EMPTY.isEmpty());
  EXPECT_EQ((String(L"x") + String(L"y")).view(), L"xy");
}

template <class T>
void expectRoundTrip(T v) {
  String text;
  text << v;
  T back{};
  ASSERT_TRUE(text.extract(back)) << text.stringUTF8();
  if constexpr (std::is_floating_point_v<T>) {
    using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    EXPECT_EQ(std::bit_cast<Bits>(v), std::bit_cast<Bits>(back)) << text.stringUTF8();
  } else {
    EXPECT_EQ(v, back);
  }
  EXPECT_TRUE(text.isEmpty());
}

TEST(String, ScalarsRoundTripBitForBit) {
  for (double d : {1.0 / 3, 1e-300, -0.0, 0.0, 123456789.123456789, std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
    expectRoundTrip(d);
  for (float f : {1.0f / 3, -0.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::min(), 1e-40f})
    expectRoundTrip(f);
  expectRoundTrip(std::numeric_limits<signed char>::min());
  expectRoundTrip(std::numeric_limits<signed char>::max());
  expectRoundTrip(std::numeric_limits<unsigned char>::max());
  expectRoundTrip(std::numeric_limits<short>::min());
  expectRoundTrip(std::numeric_limits<unsigned short>::max());
  expectRoundTrip(std::numeric_limits<int>::min());
  expectRoundTrip(std::numeric_limits<unsigned int>::max());
  expectRoundTrip(std::numeric_limits<long long>::min());
  expectRoundTrip(std::numeric_limits<long long>::max());
  expectRoundTrip(std::numeric_limits<unsigned long long>::max());
  expectRoundTrip(true);
  expectRoundTrip(false);
}

TEST(String, NaNReadsBackAsNaN) {
  String text;
  text << std::numeric_limits<double>::quiet_NaN();
  double d = 0;
  ASSERT_TRUE(text.extract(d));
  EXPECT_TRUE(std::isnan(d));
}

// Every NaN reads back with its own bits: the standard quiet ones as "nan" and "-nan", any
// other (payload, signalling) in the hex form of its mantissa.
TEST(String, NaNPayloadsRoundTrip) {
  struct DoubleCase {
    std::uint64_t bits;
    const wchar_t* text;
  };
  for (const DoubleCase& c : {DoubleCase{0x7FF8000000000000u, L"nan"}, DoubleCase{0xFFF8000000000000u, L"-nan"},
                              DoubleCase{0x7FF8000000000001u, L"nan(0x8000000000001)"},
                              DoubleCase{0xFFF0000000000001u, L"-nan(0x1)"},  // signalling
                              DoubleCase{0x7FFFFFFFFFFFFFFFu, L"nan(0xfffffffffffff)"}}) {
    String text;
    text << std::bit_cast<double>(c.bits);
    EXPECT_EQ(text.view(), c.text);
    expectRoundTrip(std::bit_cast<double>(c.bits));
  }
  struct FloatCase {
    std::uint32_t bits;
    const wchar_t* text;
  };
  for (const FloatCase& c : {FloatCase{0x7FC00000u, L"nan"}, FloatCase{0x7FC00001u, L"nan(0x400001)"},
                             FloatCase{0xFF800001u, L"-nan(0x1)"}}) {
    String text;
    text << std::bit_cast<float>(c.bits);
    EXPECT_EQ(text.view(), c.text);
    expectRoundTrip(std::bit_cast<float>(c.bits));
  }
  // A mantissa that names no NaN of the type (zero, too wide) gives the standard quiet NaN,
  // never bits cut to fit or an infinity.
  for (const wchar_t* other : {L"nan(0x0)", L"nan(0x10000000000000)"}) {
    String text(other);
    double d = 5;
    if (text.extract(d)) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(d), 0x7FF8000000000000u) << String(other).stringUTF8();
    }
  }
  String wide(L"nan(0x8000000000001)");
  float f = 5;
  if (wide.extract(f)) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f), 0x7FC00000u);
  }
}

TEST(String, ScalarTextForms) {
  String a, b, c, d;
  a << static_cast<signed char>(-5);
  b << static_cast<unsigned char>(32);
  c << true;
  d << 0.1;
  EXPECT_EQ(a.view(), L"-5");
  EXPECT_EQ(b.view(), L"32");
  EXPECT_EQ(c.view(), L"1");
  EXPECT_EQ(d.view(), L"0.1");
}

TEST(String, ScalarExtraction) {
  // Leading white space and one comma are stepped over; the rest of the text stays.
  String t(L"  12, 13 ,14 x");
  int a = 0, b = 0, c = 0, d = 7;
  t >> a >> b >> c;
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 13);
  EXPECT_EQ(c, 14);
  EXPECT_FALSE(t.extract(d));
  EXPECT_EQ(d, 7);                 // a failed read keeps the value
  EXPECT_EQ(t.view(), L" x");      // and the text
  String big(L"300");
  unsigned char u = 9;
  EXPECT_FALSE(big.extract(u));    // out of range for 8 bits
  EXPECT_EQ(u, 9);
  String neg(L"-1");
  unsigned int ui = 4;
  EXPECT_FALSE(neg.extract(ui));
  String plus(L"+8");
  EXPECT_TRUE(plus.extract(ui));
  EXPECT_EQ(ui, 8u);
  String empty;
  EXPECT_FALSE(empty.extract(ui));
}

// A number is read whole however long its text is, or not at all; never cut into another value.
TEST(String, LongNumbersReadWholeOrNotAtAll) {
  const std::wstring zeros(200, L'0');
  struct Case {
    std::wstring text;
    bool ok;
    double expected;  // compared for doubles and ints alike
    bool asInt;
  };
  const Case cases[] = {
      {L"1" + zeros, true, 1e200, false},
      {zeros + L"42", true, 42, true},
      {zeros + L"42", true, 42, false},
      {L"-" + zeros + L"7 8", true, -7, true},
      {L"0." + zeros + L"1", true, 1e-201, false},
      {L"1" + zeros, false, 0, true},  // out of range for int: refused, not a part of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(String(c.text).stringUTF8().substr(0, 12) + "... as " + (c.asInt ? "int" : "double"));
    String text(c.text);
    bool ok = false;
    double got = 0;
    if (c.asInt) {
      int v = 5;
      ok = text.extract(v);
      got = v;
    } else {
      double v = 5;
      ok = text.extract(v);
      got = v;
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(got, c.ok ? c.expected : 5);
    if (ok) {
      EXPECT_TRUE(text.isEmpty() || text.view() == L" 8") << text.stringUTF8().substr(0, 20);
    } else {
      EXPECT_EQ(text.view(), c.text);
    }
  }
}

TEST(String, ItemAndCharacterExtraction) {
  String t(L"  \"a b\\\"c\" word {");
  String item;
  ASSERT_TRUE(t.extract(item));
  EXPECT_EQ(item.view(), L"a b\\\"c");  // escapes stay for escToControls
  ASSERT_TRUE(t.extract(item));
  EXPECT_EQ(item.view(), L"word");
  wchar_t c = 0;
  t >> c;
  EXPECT_EQ(c, L' ');  // characters are taken as they stand
  t >> c;
  EXPECT_EQ(c, L'{');
  EXPECT_FALSE(t.extract(c));
  String open(L"\"unterminated");
  ASSERT_TRUE(open.extract(item));
  EXPECT_EQ(item.view(), L"unterminated");
  EXPECT_TRUE(open.isEmpty());
}

TEST(String, EscapesRoundTrip) {
  const wchar_t raw[] = L"q\"uo\\te\n\r\t\x01\x7F end";
  String s(raw, sizeof raw / sizeof raw[0] - 1);
  String e = s;
  e.controlsToEsc(true);
  for (wchar_t ch : e.view()) EXPECT_FALSE(ch < 0x20 || ch == 0x7F);
  EXPECT_EQ(e.view().find(L'"') != std::wstring_view::npos, true);  // only escaped quotes remain
  for (std::size_t i = 0; i < e.length(); ++i)
    if (e.at(i) == L'"') {
      EXPECT_EQ(e.at(i - 1), L'\\');
    }
  String back = e;
  back.escToControls(true);
  EXPECT_TRUE(back.compareEquality(s));
  // A quoted, escaped element comes back through the item extraction.
  String text;
  text << L"\"" << e << L"\" tail";
  String item;
  ASSERT_TRUE(text.extract(item));
  item.escToControls(true);
  EXPECT_TRUE(item.compareEquality(s));
}

TEST(String, Utf8RoundTripOutsideTheBmp) {
  const char* utf8 = "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80";  // grüß and U+1F600
  String s(utf8);
  EXPECT_EQ(s.length(), 6u);
  EXPECT_EQ(static_cast<std::uint32_t>(s.at(5)), 0x1F600u);
  EXPECT_EQ(s.stringUTF8(), utf8);
}

TEST(String, PrintfApply) {
  String s;
  s.printf_apply(L"Adding Functor %x to UI queue.", 0xdeadbeefu);
  EXPECT_EQ(s.view(), L"Adding Functor deadbeef to UI queue.");
  String longText;
  std::wstring many(5000, L'z');
  longText.printf_apply(L"%ls!", many.c_str());
  EXPECT_EQ(longText.length(), 5001u);
  String wide;
  wide.printf_apply(L"%*d", 300000, 7);
  EXPECT_EQ(wide.length(), 300000u);
}

// A text that cannot be formatted leaves the text null, told apart from an empty result.
TEST(String, PrintfApplyFailuresLeaveTheTextNull) {
  String empty(L"old");
  empty.printf_apply(L"%ls", L"");
  EXPECT_FALSE(empty.isNull());
  EXPECT_TRUE(empty.isEmpty());
  String tooWide(L"old");
  tooWide.printf_apply(L"%*d", static_cast<int>(String::kMaxFormattedLength) + 1, 1);
  EXPECT_TRUE(tooWide.isNull());
  for (const wchar_t* format : {L"%100000000d", L"%.100000000f", L"%1$100000000d", L"%-099999999999999999999d"}) {
    String huge(L"old");
    huge.printf_apply(format, 1);
    EXPECT_TRUE(huge.isNull()) << String(format).stringUTF8();
  }
  String refused(L"old");
  refused.printf_apply(L"%s", "\xFF\xFE");  // no character in the classic locale
  EXPECT_TRUE(refused.isNull());
}
