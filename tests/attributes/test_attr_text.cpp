// The text form: edge cases as a table, and the forms the readers depend on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "attrtestsupport.h"

using namespace attrtest;

namespace {

struct TextCase {
  const wchar_t* type;      // registered value type name
  const wchar_t* seed;      // text the attribute holds first (null: default)
  const wchar_t* input;     // text given to assignFrom
  const wchar_t* expected;  // valueToString afterwards
};

const TextCase kTextCases[] = {
    // Vectors: white space anywhere, empty, unterminated, unreadable elements.
    {L"std::vector<int>", nullptr, L"  {   1\t2 \n 3 }", L"{ 1 2 3 } "},
    {L"std::vector<int>", L"{ 4 5 }", L"{ } ", L"{ } "},
    {L"std::vector<int>", L"{ 4 5 }", L"{}", L"{ } "},
    {L"std::vector<int>", L"{ 4 5 }", L"", L"{ } "},
    {L"std::vector<int>", nullptr, L"{ 1 2", L"{ 1 2 } "},
    {L"std::vector<int>", nullptr, L"{ 1 2   ", L"{ 1 2 } "},
    {L"std::vector<int>", nullptr, L"{ abc }", L"{ } "},
    {L"std::vector<int>", nullptr, L"{ 1 abc 2 }", L"{ 1 } "},
    {L"std::vector<int>", nullptr, L"{ 1 2 } 3 }", L"{ 1 2 } "},
    {L"std::vector<int>", nullptr, L"1 2 }", L"{ 2 } "},  // the first character is the brace
    {L"std::vector<double>", nullptr, L"{ 1.5 -2e-3 nan }", L"{ 1.5 -0.002 nan } "},
    {L"std::vector<SVec2d<int>>", nullptr, L"{ 1 2 3 4 }", L"{ 1 2  3 4  } "},
    {L"std::vector<SVec2d<int>>", nullptr, L"{ 1 2 3 }", L"{ 1 2  } "},  // a half element ends it
    {L"std::vector<Vec3d<double>>", nullptr, L"{ 1 2 3  4 5 6 }", L"{ 1 2 3  4 5 6  } "},
    // 8-bit integers are numbers, not characters.
    {L"std::vector<signed char>", nullptr, L"{ 0 32 125 }", L"{ 0 32 125 } "},
    {L"std::vector<unsigned char>", nullptr, L"{ 0 32 125 }", L"{ 0 32 125 } "},
    {L"std::vector<unsigned char>", nullptr, L"{ 255 256 }", L"{ 255 } "},
    {L"signed char", nullptr, L"32", L"32"},
    {L"unsigned char", nullptr, L"125", L"125"},
    {L"signed char", L"5", L"0", L"0"},
    // Text elements: quotes, backslashes, control characters, bare words.
    {L"std::vector<String>", nullptr, L"{ \"a \\\"b\\\"\" \"c\\\\d\" \"e\\nf\\tg\\x01\" }",
     L"{ \"a \\\"b\\\"\" \"c\\\\d\" \"e\\nf\\tg\\x01\" } "},
    {L"std::vector<String>", nullptr, L"{ one two }", L"{ \"one\" \"two\" } "},
    {L"std::vector<String>", nullptr, L"{ \"\" \"x\" }", L"{ \"\" \"x\" } "},
    {L"std::vector<String>", nullptr, L"{ \"open", L"{ \"open\" } "},
    {L"std::set<String>", nullptr, L"{ \"b\" \"a\" \"b\" }", L"{ \"a\" \"b\" } "},
    // A String attribute's text is its value, unquoted and unescaped.
    {L"String", nullptr, L" a \"b\" \\ \n", L" a \"b\" \\ \n"},
    // Composites: each component followed by one blank; a component that cannot be read
    // keeps its value.
    {L"Vec3d<double>", nullptr, L"1 2 3", L"1 2 3 "},
    {L"Vec3d<float>", L"7 8 9", L"1 x 3", L"1 8 9 "},
    {L"SVec3d<unsigned short>", nullptr, L"1 2 65535", L"1 2 65535 "},
    {L"int", L"7", L"abc", L"7"},
    {L"int", nullptr, L" -12 rest", L"-12"},
    {L"bool", nullptr, L"true", L"1"},
    {L"unsigned long long", nullptr, L"18446744073709551615", L"18446744073709551615"},
    // Matrices: ", " between components, read back across the separators.
    {L"Mat4d<double>", nullptr, L"1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, -2, 1e-300, 1",
     L"1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, -2, 1e-300, 1"},
    {L"Mat4d<float>", nullptr, L"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16",
     L"1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16"},
    // Scan points: point, normal and the four bytes, in that order.
    {L"ScanPtColor<Vec3d<float>>", nullptr, L"1 2 3  0 0 1  100 150 200 1", L"1 2 3  0 0 1  100 150 200 1 "},
    {L"std::vector<ScanPtColor<Vec3d<float>>>", nullptr, L"{ 1 2 3 0 0 1 4 5 6 0 }",
     L"{ 1 2 3  0 0 1  4 5 6 0  } "},
};

}  // namespace

TEST(AttrText, EdgeCases) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(String(c.type).stringUTF8() + " <- [" + String(c.input).stringUTF8() + "]");
    SmartPtr<Attribute> a = makeAttrByName(c.type);
    ASSERT_TRUE(a);
    if (c.seed) a->assignFrom(String(c.seed), nullptr, nullptr);
    const String input(c.input);
    a->assignFrom(input, nullptr, nullptr);
    EXPECT_EQ(a->valueToString().view(), std::wstring_view(c.expected));
    EXPECT_EQ(input.view(), std::wstring_view(c.input));  // the caller's text is not consumed
    // Reading the written text again gives the same text.
    SmartPtr<Attribute> b = makeAttrByName(c.type);
    b->assignFrom(a->valueToString(), nullptr, nullptr);
    EXPECT_EQ(b->valueToString().view(), a->valueToString().view());
  }
}

TEST(AttrText, ALongNumberIsOneElement) {
  const std::wstring zeros(300, L'0');
  SmartPtr<Attribute> ints = makeAttrByName(L"std::vector<int>");
  ints->assignFrom(String(L"{ " + zeros + L"42 7 }"), nullptr, nullptr);
  EXPECT_EQ(ints->valueToString().view(), L"{ 42 7 } ");
  SmartPtr<Attribute> d = makeAttrByName(L"double");
  d->assignFrom(String(L"1" + zeros), nullptr, nullptr);
  EXPECT_EQ(d->valueToString().view(), L"1e+300");
}

TEST(AttrText, FormsTheReadersRelyOn) {
  const Mat4d<double> identity(1);
  const String m = makeAttr(&identity)->valueToString();
  std::size_t separators = 0;
  for (std::size_t i = 0; i + 1 < m.length(); ++i) separators += m.at(i) == L',' && m.at(i + 1) == L' ';
  EXPECT_EQ(separators, 15u);
  EXPECT_NE(m.at(m.length() - 1), L' ');
  EXPECT_EQ(m.view().find_first_of(L"{}"), std::wstring_view::npos);

  const std::vector<SVec2d<int>> pairs{{1, 2}, {3, 4}};
  EXPECT_EQ(makeAttr(&pairs)->valueToString().view(), L"{ 1 2  3 4  } ");
  const std::vector<int> none;
  EXPECT_EQ(makeAttr(&none)->valueToString().view(), L"{ } ");

  const ScanPoint p(Vec3d<float>(0.5f, 0, 0), Vec4d<std::uint8_t>(100, 150, 200, 1), PackedNormal(0));
  const String pt = makeAttr(&p)->valueToString();
  EXPECT_EQ(pt.view().substr(pt.length() - 14), L"100 150 200 1 ");
  auto back = makeAttr<ScanPoint>();
  back->assignFrom(pt, nullptr, nullptr);
  EXPECT_TRUE(back->valueHolder()->value.identical(p));
}

TEST(AttrText, PackedNormalsSurviveTheirUnpackedText) {
  // Every encoding whose sign bits agree with the signs of its vector, the sign of a zero
  // component ("-0") included, reads back to its bits (a fold that gives a component the
  // other sign than its bit cannot).
  const ScanPoint base;
  int checked = 0;
  for (unsigned bits = 0; bits < 0x10000; ++bits) {
    const Vec3d<double> n = PackedNormal::unpack(static_cast<std::uint16_t>(bits));
    if (std::signbit(n.x) != ((bits & 0x8000) != 0) || std::signbit(n.y) != ((bits & 0x4000) != 0) ||
        std::signbit(n.z) != ((bits & 0x2000) != 0))
      continue;
    ScanPoint p = base;
    p.setNormal(PackedNormal(static_cast<std::uint16_t>(bits)));
    String t;
    t << p;
    ScanPoint q;
    t >> q;
    ASSERT_EQ(q.getNormal().value(), bits) << t.stringUTF8();
    ++checked;
  }
  EXPECT_GT(checked, 60000) << checked;
}

TEST(AttrText, AssignmentAcrossKindsGoesThroughTheText) {
  const double d = 3.75;
  auto i = makeAttr<int>();
  *i = *makeAttr(&d);
  EXPECT_EQ(i->valueHolder()->value, 3);

  const int five = 5;
  const std::vector<int> old{1, 2, 3, 4, 5};
  auto v = makeAttr(&old);
  *v = *makeAttr(&five);  // "5" taken as the brace: nothing follows
  EXPECT_TRUE(v->valueHolder()->value.empty());

  const std::vector<int> three{7, 8, 9};
  auto longer = makeAttr(&old);
  *longer = *makeAttr(&three);  // same kind: copied
  EXPECT_EQ(longer->valueHolder()->value, three);

  // A text target takes the whole text of the source.
  auto s = makeAttr<String>();
  *s = *makeAttr(&three);
  EXPECT_EQ(s->valueHolder()->value.view(), L"{ 7 8 9 } ");
}
