// The model stream: keyword reader and writer, scopes, and the value encodings.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "uzlib/attrcontainer.h"
#include "uzlib/modelstream.h"

using namespace uZv7m5p1i3199t0;

namespace {

template <class T>
std::string put(const T& v) {
  std::ostringstream os;
  os.precision(3);  // the encoding ignores the stream's precision
  DataOutFormat<T>(os, ModelFormat::TEXT).put(v);
  return os.str();
}

// Returns the value even when decoding fails, so tests can check the default as well as the
// stream's state, which goes to `ok`.
template <class T>
T get(const std::string& text, bool* ok = nullptr) {
  std::istringstream is(text);
  T v = DataInFormat<T>(is, ModelFormat::TEXT).get();
  if (ok) *ok = !is.fail();
  return v;
}

}  // namespace

TEST(ModelStream, KeywordsEndAtTheEndOfInputAndOnFailure) {
  std::istringstream is("  first second\n\t}  ");
  ModelInFormat imf(is);
  EXPECT_FALSE(imf.started());
  EXPECT_TRUE(imf.getKeyword().isNull());
  EXPECT_EQ(imf.nextKeyword().view(), L"first");
  EXPECT_EQ(imf.nextKeyword().view(), L"second");
  EXPECT_EQ(imf.nextKeyword().view(), L"}");
  EXPECT_TRUE(imf.nextKeyword().isNull());
  // The end of input is lasting: asking again gives null again.
  EXPECT_TRUE(imf.nextKeyword().isNull());

  std::istringstream bad("word");
  ModelInFormat failed(bad);
  bad.setstate(std::ios_base::failbit);
  EXPECT_TRUE(failed.nextKeyword().isNull());

  // A word this long is over the reader's limit. Unlike the plain end of input, it also fails the
  // stream.
  std::istringstream huge(std::string(100000, 'x'));
  ModelInFormat long_(huge);
  EXPECT_TRUE(long_.nextKeyword().isNull());
  EXPECT_TRUE(huge.fail());

  // Keywords are decoded from UTF-8: the last four bytes become two characters.
  std::istringstream utf8("gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(ModelInFormat(utf8).nextKeyword().view(), L"gr\u00FC\u00DF");
}

TEST(ModelStream, WriterLaysOutBlocks) {
  std::ostringstream os;
  ModelOutFormat mof(os);
  mof.startBlock(L"object");
  mof.startValue(L"value");
  os << 42;
  mof.endValue();
  mof.endBlock();
  // The extra call still writes its brace, as the expected text shows, but the depth stays at 0.
  mof.endBlock();  // never below the top level
  EXPECT_EQ(os.str(), "object {\n  value 42\n}\n}\n");
  EXPECT_EQ(mof.depth(), 0);
}

TEST(ModelStream, ScopesShareTheReaderOfAStream) {
  std::istringstream is("a b");
  ReadContextBase ctx(ModelFormat::VALUE_ONLY);
  ReadFromScope outer(&is, &ctx);
  outer.getImf()->nextKeyword();
  {
    ReadFromScope inner(&is, &ctx);
    // Both scopes get the one reader the context keeps for this stream, so the inner one sees the
    // keyword "a" that the outer one read.
    EXPECT_EQ(inner.getImf(), outer.getImf());
    EXPECT_EQ(inner.getImf()->getKeyword().view(), L"a");
    EXPECT_EQ(inner.getReadContext()->getFormat(), ModelFormat::VALUE_ONLY);
  }
  // Without a context the scope supplies its own, in TEXT format.
  ReadFromScope own(&is, nullptr);
  ASSERT_NE(own.getReadContext(), nullptr);
  EXPECT_EQ(own.getReadContext()->getFormat(), ModelFormat::TEXT);
  EXPECT_EQ(ReadFromScope(nullptr, &ctx).getImf(), nullptr);

  std::ostringstream os;
  WriteToScope w(&os, nullptr);
  ASSERT_NE(w.getWriteContext(), nullptr);
  EXPECT_FALSE(w.getWriteContext()->writeDefaultValues());
  EXPECT_EQ(w.getMof(), &w.getWriteContext()->outFormat(os));
}

// A stream built where a dead one was is a new stream to a context: fresh reader, fresh writer.
TEST(ModelStream, ContextsTellLaterStreamsApart) {
  ReadContextBase rc;
  WriteContextBase wc;
  // The locals of each round usually land at the same addresses as the last, so a context that
  // knew streams by address alone would hand back the old reader and writer.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::istringstream is("a b");
    ModelInFormat& imf = rc.inFormat(is);
    EXPECT_FALSE(imf.started());
    EXPECT_EQ(imf.nextKeyword().view(), L"a");
    std::ostringstream os;
    ModelOutFormat& mof = wc.outFormat(os);
    EXPECT_EQ(mof.depth(), 0);
    // If the next round got this writer again, its depth would start at 1 instead of 0.
    mof.startBlock(L"open");  // left open
  }
  // A reader whose stream was refilled starts again; one left where it was goes on.
  std::istringstream is("a b");
  rc.inFormat(is).nextKeyword();
  EXPECT_EQ(rc.inFormat(is).getKeyword().view(), L"a");
  is.str("c d");
  EXPECT_FALSE(rc.inFormat(is).started());
}

TEST(ModelStream, Encodings) {
  EXPECT_EQ(put(1.0 / 3), "0.3333333333333333");
  EXPECT_EQ(put(static_cast<signed char>(-5)), "-5");
  // Small integers are written as numbers, not characters; 32 as a character would be a space.
  EXPECT_EQ(put(static_cast<unsigned char>(32)), "32");
  EXPECT_EQ(put(true), "1");
  EXPECT_EQ(put(String(L"a \"b\"\n\\ \u00E9")), "\"a \\\"b\\\"\\n\\\\ \xC3\xA9\"");
  // A null string is written like an empty one, so the text does not keep the difference.
  EXPECT_EQ(put(String::NIL), "\"\"");
  EXPECT_EQ(put(Mat4d<float>(1)), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
  // Elements are written flat with no brackets of their own: two pairs give four numbers.
  EXPECT_EQ(put(std::vector<SVec2d<int>>{{1, 2}, {3, 4}}), "{ 1 2 3 4 }");
  EXPECT_EQ(put(std::vector<int>{}), "{ }");
  EXPECT_EQ(put(std::set<String>{String(L"b"), String(L"a")}), "{ \"a\" \"b\" }");
  const ScanPtColor<Vec3d<float>> p(Vec3d<float>(0.5f, -1, 2), Vec4d<std::uint8_t>(1, 2, 3, 0), PackedNormal(0xA123));
  // The normal is written before the colour, though the constructor takes it last; 0xA123 is
  // 41251.
  EXPECT_EQ(put(p), "0.5 -1 2 41251 1 2 3 0");
  EXPECT_TRUE(get<ScanPtColor<Vec3d<float>>>(put(p)).identical(p));

  EXPECT_EQ(get<String>(put(String(L"x\ty \u4E2D"))).view(), L"x\ty \u4E2D");
  EXPECT_EQ(get<std::vector<String>>("{ \"a\" \"\" }"), (std::vector<String>{String(L"a"), String::EMPTY}));
  // The braces need no blanks next to the numbers.
  EXPECT_EQ(get<std::vector<double>>(" {1 2}"), (std::vector<double>{1, 2}));
  // The repeated "b" is dropped, leaving two of three items.
  EXPECT_EQ(get<std::set<String>>("{ \"b\" \"a\" \"b\" }").size(), 2u);
  const double nan = get<double>("-nan");
  EXPECT_TRUE(std::isnan(nan) && std::signbit(nan));
  // All exponent bits are set and the top fraction bit is clear, which makes the NaN signalling;
  // the text carries the 52 fraction bits, 0x4000000000123.
  const double payload = std::bit_cast<double>(std::uint64_t{0x7FF4000000000123});  // signalling, with a payload
  EXPECT_EQ(put(payload), "nan(0x4000000000123)");
  // Compared as bits, because a NaN is unequal even to itself.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(get<double>(put(payload))), 0x7FF4000000000123u);
  EXPECT_EQ(put(std::vector<double>{payload, 1}), "{ nan(0x4000000000123) 1 }");
}

TEST(ModelStream, UndecodableValuesFailTheStreamAndReadAsTheDefault) {
  // Each is refused for int: 2147483648, for one, is just past the largest 32-bit value,
  // 2147483647.
  for (const char* text : {"", "   ", "x", "1.5", "2147483648", "+", "1e", "{ 1 }"}) {
    SCOPED_TRACE(text);
    bool ok = true;
    EXPECT_EQ(get<int>(text, &ok), 0);
    EXPECT_FALSE(ok);
  }
  {  // a number token is read up to 128 characters, and refused past them
    bool ok = false;
    // 126 zeros and two digits make exactly 128 characters; one more zero below makes 129.
    EXPECT_EQ(get<int>(std::string(126, '0') + "42", &ok), 42);
    EXPECT_TRUE(ok);
    EXPECT_EQ(get<int>(std::string(127, '0') + "42", &ok), 0);
    EXPECT_FALSE(ok);
  }
  for (const char* text : {"{ 1 2", "1 2 }", "{ 1 , 2 }", "{ \"a\" }", "{ 1 { 2 } }"}) {
    SCOPED_TRACE(text);
    bool ok = true;
    // A list that fails part way gives back nothing, not the elements read so far.
    EXPECT_TRUE(get<std::vector<int>>(text, &ok).empty());
    EXPECT_FALSE(ok);
  }
  // No opening quote, no closing quote, and an end of text in the middle of an escape.
  for (const char* text : {"abc", "\"open", "\"trailing\\"}) {
    SCOPED_TRACE(text);
    bool ok = true;
    EXPECT_TRUE(get<String>(text, &ok).isEmpty());
    EXPECT_FALSE(ok);
  }
  bool ok = true;
  // A point takes eight numbers: three coordinates, the normal and four colour values. With only
  // four given, the coordinates already read are not kept either.
  EXPECT_TRUE(get<ScanPtColor<Vec3d<float>>>("1 2 3 4", &ok).identical(ScanPtColor<Vec3d<float>>()));
  EXPECT_FALSE(ok);
  // A stream that has failed already reads nothing.
  std::istringstream is("5");
  is.setstate(std::ios_base::failbit);
  EXPECT_EQ(DataInFormat<int>(is, ModelFormat::TEXT).get(), 0);
}

// A stream is outside input: fields nested without end are refused, not followed until the
// stack runs out; a nesting a file may well have still reads.
TEST(ModelStream, FieldsNestedTooDeeplyAreRefused) {
  // Builds `depth` field headers and then as many closing braces, so each field lies inside the
  // one before it.
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "field {\nname \"f\"\nclass \"AttrContainer\"\n";
    for (int i = 0; i < depth; ++i) text += "}\n";
    return text;
  };
  struct Case {
    int depth;
    bool reads;
  };
  // The deep case is refused through the return code, so the process must still be running to
  // check it.
  for (const Case c : {Case{50, true}, Case{200000, false}}) {
    SCOPED_TRACE(c.depth);
    std::istringstream is(nested(c.depth));
    ReadContextBase rc(ModelFormat::TEXT);
    SmartPtr<AttrContainer> container(new AttrContainer());
    const int code = container->readFrom(is, &rc);
    EXPECT_EQ(failureCode(code) == 0, c.reads) << code;
    if (c.reads) {
      // Only the outermost field belongs to this container; the other 49 lie nested inside it.
      EXPECT_EQ(container->getNumFields(), 1u);
    }
  }
}
