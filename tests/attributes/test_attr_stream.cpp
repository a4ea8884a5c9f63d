// The model-stream form of attributes: exact round trips, the default rule, result codes
// and the end of a block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "attrtestsupport.h"

using namespace attrtest;

namespace {

// Each entry loses something when the writer or reader is careless. 0.1 + 0.2 is
// 0.30000000000000004, so text cut to 8 digits would read back as 0.3. The zeros and NaNs of
// either sign differ in a bit that == cannot show.
constexpr double kDoubles[] = {
    1.0 / 3,
    1e-300,
    123456789.123456789,
    -0.0,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::min(),
    -std::numeric_limits<double>::min(),
    std::numeric_limits<double>::denorm_min(),
    0.1 + 0.2,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
};

// 16777217 is 2^24 + 1, one more than a float can count in steps of one. The literal is already
// rounded to 16777216 here, and that is the value the round trip has to keep.
constexpr float kFloats[] = {
    1.0f / 3,
    -0.0f,
    std::numeric_limits<float>::max(),
    std::numeric_limits<float>::min(),
    std::numeric_limits<float>::denorm_min(),
    16777217.0f,
    1e-30f,
    std::numeric_limits<float>::quiet_NaN(),
};

// Sends v through the text form once and through the stream form twice, with defaults left out and
// with defaults written. The comparison uses same() because NaN is not equal to itself under ==.
template <class T>
void expectExactRoundTrips(const T& v) {
  auto a = makeAttr<T>(&v);
  auto t = makeAttr<T>();
  t->assignFrom(a->valueToString(), nullptr, nullptr);
  EXPECT_TRUE(same(t->valueHolder()->value, v)) << "text " << utf8(a->valueToString());
  for (bool writeDefaults : {false, true}) {
    WriteContextBase ctx(ModelFormat::TEXT, writeDefaults);
    const std::string block = writeBlock(*a, ctx);
    auto s = makeAttr<T>();
    // The target is filled first, so the check below cannot pass merely because a fresh attribute
    // already held v.
    const T other = sample<T>(1);
    s->setValue(other, nullptr, nullptr);
    readBlock(*s, block);
    EXPECT_TRUE(same(s->valueHolder()->value, v)) << "stream " << block;
  }
}

// The base part of a block answers codes chosen by keyword: "k<n>" answers n.
int codeHook(const String& keyword, std::istream&) {
  // "k19" passes and gives 19, while "value" and "}" give -1.
  if (keyword.length() < 2 || keyword.at(0) != L'k') return -1;
  // The keyword is const, so the digits are read from a String of their own.
  String rest(keyword.view().substr(1));
  int code = -1;
  rest.extract(code);
  return code;
}

// The hook is set on the class Attribute, not on one object, so it would stay for later tests.
// TearDown clears it even after a failed assertion, which keeps the plain TEST cases free of it.
class StreamCodes : public ::testing::Test {
 protected:
  void SetUp() override { Attribute::setBaseReadHook(&codeHook); }
  void TearDown() override { Attribute::setBaseReadHook(nullptr); }
};

}  // namespace

TEST(AttrStream, DoublesAndFloatsSurviveBitForBit) {
  for (double d : kDoubles) {
    SCOPED_TRACE(d);
    expectExactRoundTrips(d);
    // With -d beside d, both signs of each entry pass through one composite value.
    expectExactRoundTrips(Vec3d<double>(d, -d, 1.0));
    expectExactRoundTrips(std::vector<double>{d, d});
  }
  for (float f : kFloats) {
    SCOPED_TRACE(f);
    expectExactRoundTrips(Vec3d<float>(f, 0.5f, -f));
    expectExactRoundTrips(SVec2d<float>(f, f));
    Mat4d<float> m;
    // Component 5 has neighbours on both sides, so a misread of f would also shift or spoil the
    // components after it.
    m[5] = f;
    expectExactRoundTrips(m);
  }
}

// The context leaves defaults out, so a value wrongly taken for the default would give a bare
// "}\n" and be lost on reading.
TEST(AttrStream, ValuesThatOnlyLookLikeTheDefaultAreWritten) {
  WriteContextBase ctx(ModelFormat::TEXT, false);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto n = makeAttr(&nan);
  EXPECT_EQ(writeBlock(*n, ctx), "value nan\n}\n");
  // -0.0 == 0.0 holds in C++, so a default check by == alone would drop this value and its sign.
  const double negZero = -0.0;
  EXPECT_EQ(writeBlock(*makeAttr(&negZero), ctx), "value -0\n}\n");
  // A scan point at the origin with a colour, a normal or no colour flag.
  for (const ScanPoint& p : {ScanPoint(Vec3d<float>(), Vec4d<std::uint8_t>(1, 2, 3, 1), PackedNormal(0)),
                             ScanPoint(Vec3d<float>(), Vec4d<std::uint8_t>(0, 0, 0, 1), PackedNormal(0x2000)),
                             ScanPoint(Vec3d<float>(), Vec4d<std::uint8_t>(0, 0, 0, 0), PackedNormal(0))}) {
    auto a = makeAttr(&p);
    const std::string block = writeBlock(*a, ctx);
    // All three points have the same coordinates as a default point. A default check on the
    // position alone would drop the colour, the normal or the flag.
    EXPECT_NE(block, "}\n");
    auto b = makeAttr<ScanPoint>();
    readBlock(*b, block);
    EXPECT_TRUE(b->valueHolder()->value.identical(p)) << block;
  }
  // The identity is not the zero matrix.
  const Mat4d<double> identity(1);
  EXPECT_NE(writeBlock(*makeAttr(&identity), ctx), "}\n");
  // The true defaults are left out.
  EXPECT_EQ(writeBlock(*makeAttr<ScanPoint>(), ctx), "}\n");
  EXPECT_EQ(writeBlock(*makeAttr<bool>(), ctx), "}\n");
  EXPECT_EQ(writeBlock(*makeAttr<String>(), ctx), "}\n");
}

// All successful writes share os, so the final text check also proves that the refused call and
// the left-out default added nothing.
TEST(AttrStream, WriteResultsAndPrecision) {
  const int seven = 7;
  auto a = makeAttr(&seven);
  std::ostringstream os;
  // Without a context the call returns before it touches the stream: no text, and the precision is
  // still the 6 every new stream has.
  EXPECT_EQ(a->writeTo(os, nullptr), kStreamNoWriteContext);
  EXPECT_TRUE(os.str().empty());
  EXPECT_EQ(os.precision(), 6);

  WriteContextBase ctx(ModelFormat::TEXT, false);
  EXPECT_EQ(makeAttr<int>()->writeTo(os, &ctx), 0);  // left out: precision untouched
  EXPECT_EQ(os.precision(), 6);
  EXPECT_EQ(a->writeTo(os, &ctx), 0);
  // Writing a value sets the precision to 8 and leaves it there, so a caller that goes on using
  // the stream sees the change.
  EXPECT_EQ(os.precision(), 8);
  // The line holds the value only; the closing "}" is not written by writeTo.
  EXPECT_EQ(os.str(), "value 7\n");

  std::ostringstream failed;
  failed.setstate(std::ios_base::failbit);
  EXPECT_EQ(a->writeTo(failed, &ctx), kStreamWriteNotGood);
  // The default would write nothing here, yet the failed stream is still reported. Code 0
  // therefore means a good stream, not that text was written.
  EXPECT_EQ(makeAttr<int>()->writeTo(failed, &ctx), kStreamWriteNotGood);
}

TEST(AttrStream, BlocksEndAndResetMissingValues) {
  const int seven = 7;
  const Mat4d<double> identity(1);
  const std::vector<int> some{1, 2};

  auto i = makeAttr(&seven);
  // The writer leaves a default out, so a block without a value has to mean the default: the 7
  // held before becomes 0 and the result is still 0.
  EXPECT_EQ(readBlock(*i, "}\n"), 0);
  EXPECT_EQ(i->valueHolder()->value, 0);
  auto m = makeAttr(&identity);
  readBlock(*m, "}");
  EXPECT_TRUE(attrvalue::isDefault(m->valueHolder()->value));
  auto v = makeAttr(&some);
  // The CustAttr takes its {1, 2} from v, so an empty vector afterwards shows the reset works for
  // this class too.
  SmartPtr<Attribute> cust(new CustAttr<std::vector<int>>(BaseNode::CreateNew, v.get()));
  readBlock(*cust, "}\n");
  EXPECT_TRUE(static_cast<Attr<std::vector<int>>&>(*cust).valueHolder()->value.empty());
  readBlock(*v, "value { 3 }\nvalue { 4 5 }\n}\n");  // the last value stays
  EXPECT_EQ(v->valueHolder()->value, (std::vector<int>{4, 5}));

  // Two blocks in one stream: the first hands its end back, the reader goes on.
  std::istringstream is("value 1\n}\nvalue 2\n}\n");
  ReadContextBase ctx;
  // The context hands out the same format object that readFrom uses for this stream, which is why
  // the test can see and move its keywords.
  ModelInFormat& imf = ctx.inFormat(is);
  auto first = makeAttr<int>(), second = makeAttr<int>();
  EXPECT_EQ(first->readFrom(is, &ctx), 0);
  EXPECT_EQ(imf.getPropagateKeyword().view(), L"}");
  // Steps past the "}" that was handed back, so the second readFrom starts at "value 2".
  imf.nextKeyword();
  EXPECT_EQ(second->readFrom(is, &ctx), 0);
  EXPECT_EQ(first->valueHolder()->value, 1);
  EXPECT_EQ(second->valueHolder()->value, 2);

  // The end of the input ends a block too, without handing anything back.
  std::istringstream open("value 5\n");
  ReadContextBase openCtx;
  auto o = makeAttr(&seven);
  EXPECT_EQ(o->readFrom(open, &openCtx), 0);
  EXPECT_EQ(o->valueHolder()->value, 5);
  EXPECT_TRUE(openCtx.inFormat(open).getKeyword().isNull());
  EXPECT_TRUE(openCtx.inFormat(open).getPropagateKeyword().isNull());
  // Compare with "value 5\n" above: input that stops after a value is fine, input with nothing in
  // it is a failure.
  EXPECT_EQ(readBlock(*o, ""), kStreamReadFailed);  // no block at all: reset, and said so
  EXPECT_EQ(o->valueHolder()->value, 0);
}

// One read context over later streams: each new stream (a loop builds them where the last one
// was) and a stream refilled after its block or after its end reads its own block.
TEST(AttrStream, AContextServesLaterStreams) {
  // Shared by every read in this test, so anything it remembers about an earlier stream must not
  // leak into the next.
  ReadContextBase ctx;
  for (int i = 1; i <= 3; ++i) {
    std::istringstream is("value " + std::to_string(i) + "\n}\n");
    auto a = makeAttr<int>();
    EXPECT_EQ(a->readFrom(is, &ctx), 0);
    EXPECT_EQ(a->valueHolder()->value, i);
  }
  std::istringstream is("value 4\n}\n");
  auto first = makeAttr<int>();
  EXPECT_EQ(first->readFrom(is, &ctx), 0);
  int expected = 5;
  // The middle text has no "}", so 7 is read after an end of input, while 5 and 6 follow a closed
  // block.
  for (const char* text : {"value 5\n}\n", "value 6\n", "value 7\n}\n"}) {
    SCOPED_TRACE(text);
    // str() replaces the text but not the state flags; without clear() an end-of-file flag from
    // the previous read would block the next one.
    is.clear();
    is.str(text);
    auto a = makeAttr<int>();
    EXPECT_EQ(a->readFrom(is, &ctx), 0);
    EXPECT_EQ(a->valueHolder()->value, expected++);
  }
}

TEST(AttrStream, BadInputEndsTheBlock) {
  struct Case {
    const char* text;
    int expected;
  };
  // The first bad value ends the reading, so the 5 after "abc" is never taken. "12x" gives 0, not
  // 12, although the text form accepts " -12 rest" as -12. The last number does not fit an int.
  for (const Case& c : {Case{"value abc\nvalue 5\n}\n", 0}, Case{"value 12x\n}\n", 0}, Case{"value\n", 0},
                        Case{"value 99999999999\n}\n", 0}}) {
    SCOPED_TRACE(c.text);
    const int seven = 7;
    auto a = makeAttr(&seven);
    std::istringstream is(c.text);
    ReadContextBase ctx;
    EXPECT_EQ(a->readFrom(is, &ctx), kStreamReadFailed);  // the default is not what the input said
    EXPECT_EQ(a->valueHolder()->value, c.expected);
    // The stream stays failed, so a caller must clear it before reading anything more.
    EXPECT_TRUE(is.fail());
  }
  // The stream form is stricter than assignFrom, which accepts "{ 1 2" and keeps the 1 of "{ 1 abc
  // 2 }". Here a missing brace or a bad element drops the elements already read, and the old 9
  // too.
  for (const char* text : {"value { 1 2\n", "value { 1 x }\n}\n", "value 1 2 }\n}\n"}) {
    SCOPED_TRACE(text);
    const std::vector<int> some{9};
    auto v = makeAttr(&some);
    EXPECT_EQ(readBlock(*v, text), kStreamReadFailed);
    EXPECT_TRUE(v->valueHolder()->value.empty());
  }
  auto s = makeAttr<String>();
  EXPECT_EQ(readBlock(*s, "value \"never closed\n}\n"), kStreamReadFailed);
  EXPECT_TRUE(s->valueHolder()->value.isEmpty());
}

TEST(AttrStream, UnknownKeywordsAreSkippedWithTheirContent) {
  auto a = makeAttr<int>();
  // The unknown line does not stop the block: 5 is still read, and the code only reports that
  // something was skipped.
  EXPECT_EQ(readBlock(*a, "colour red green\nvalue 5\n}\n"), kStreamUnknownKeyword);
  EXPECT_EQ(a->valueHolder()->value, 5);
  // The two inner "}" belong to the skipped content. If one of them ended the block, value 6 would
  // not be reached.
  EXPECT_EQ(readBlock(*a, "extra {\n  inner 1\n  deeper {\n  }\n}\nvalue 6\n}\n"), kStreamUnknownKeyword);
  EXPECT_EQ(a->valueHolder()->value, 6);
}

// In these rows 23 gives way to any other non-zero code in either order, and 0 erases nothing: 23
// then 5 gives 5, and so does 5 then 23. No row combines two different codes other than 0 and 23.
TEST_F(StreamCodes, BaseCodesMerge) {
  struct Case {
    const char* keywords;
    int expected;
  };
  for (const Case& c : {Case{"k23 k12", 12}, Case{"k12 k23", 12}, Case{"k24", 24}, Case{"k23 k5", 5},
                        Case{"k5 k23", 5}, Case{"k23 k24", 24}, Case{"k24 k0", 24}, Case{"k0 k0", 0},
                        Case{"k0 k38927 k23", 38927}}) {
    SCOPED_TRACE(c.keywords);
    std::string block;
    std::istringstream words(c.keywords);
    // Puts each word on its own line: "k23 k12" becomes "k23\nk12\n", followed by the value and
    // the end.
    for (std::string w; words >> w;) block += w + "\n";
    block += "value 3\n}\n";
    auto a = makeAttr<int>();
    EXPECT_EQ(readBlock(*a, block), c.expected);
    // The value after the codes is still read, so none of them stops the block as 19 does in the
    // next test.
    EXPECT_EQ(a->valueHolder()->value, 3);
  }
}

TEST_F(StreamCodes, RealFailureReturnsAtOnce) {
  const int seven = 7;
  auto a = makeAttr(&seven);
  std::istringstream is("k19\nvalue 3\n}\n");
  ReadContextBase ctx;
  EXPECT_EQ(a->readFrom(is, &ctx), 19);
  EXPECT_EQ(a->valueHolder()->value, 7);  // neither read nor reset
  // The reader stands on the keyword that failed and hands nothing back, unlike a normal end,
  // which hands back "}".
  EXPECT_EQ(ctx.inFormat(is).getKeyword().view(), L"k19");
  EXPECT_TRUE(ctx.inFormat(is).getPropagateKeyword().isNull());
  // A value read before the failure stays.
  EXPECT_EQ(readBlock(*a, "value 4\nk19\nvalue 5\n}\n"), 19);
  // Neither 5, which comes after the failure, nor 0, since the reset for a missing value is not
  // reached either.
  EXPECT_EQ(a->valueHolder()->value, 4);
}
