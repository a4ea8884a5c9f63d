// The behaviour every value type shares, run over all of them.
#include <gtest/gtest.h>

#include <sstream>

#include "attrtestsupport.h"
#include "uzlib/threadlocalstorage.h"

using namespace attrtest;

// Carries no state; it only gives the typed suite a class to instantiate. Each test below runs
// once for every type in AllAttrValueTypes, so a type added to that list also needs a sample and
// an AttrValueTypeName.
template <class T>
class AttrTyped : public ::testing::Test {};
TYPED_TEST_SUITE(AttrTyped, ToGTest<AllAttrValueTypes>::type);

TYPED_TEST(AttrTyped, StartsWithTheDefaultAndSetsAndGets) {
  using T = TypeParam;
  auto a = makeAttr<T>();
  EXPECT_EQ(a->refCount(), 1);
  EXPECT_TRUE(same(a->valueHolder()->value, attrvalue::defaultValue<T>()));
  EXPECT_TRUE(attrvalue::isDefault(a->valueHolder()->value));
  // The default of a missing attribute is built once.
  const T& d = Attr<T>::valueOrDefault(nullptr);
  // Compares addresses, not values: both calls must return the same object.
  EXPECT_EQ(&d, &Attr<T>::valueOrDefault(nullptr));
  EXPECT_TRUE(same(d, attrvalue::defaultValue<T>()));

  const T v = sample<T>();
  EXPECT_TRUE(a->trySetValue(v, nullptr, nullptr));
  EXPECT_TRUE(same(Attr<T>::valueOrDefault(a.get()), v));
  // The stream tests below depend on this: a sample equal to the default would be left out of the
  // block, and the check for a leading "value " would fail.
  EXPECT_FALSE(attrvalue::isDefault(a->valueHolder()->value));
}

TYPED_TEST(AttrTyped, RegistersOneClassPerValueType) {
  using T = TypeParam;
  const uZClass* c = Attr<T>::Class();
  EXPECT_EQ(std::wstring(c->getName()), std::wstring(L"Attr<") + AttrValueTypeName<T>::name + L">");
  EXPECT_EQ(c->getParent(), Attribute::Class());
  EXPECT_EQ(c->getModule(), &frameworkModule());
  // Looking the name up must lead to the very same class object, not to an equal one.
  EXPECT_EQ(uZClass::find(c->getName()), c);
  SmartPtr<Attribute> cust(new CustAttr<T>(BaseNode::CreateNew, nullptr));
  // A CustAttr reports the class of the plain Attr<T>, so the class type cannot tell the two
  // apart. The copy tests use dynamic_cast for that reason.
  EXPECT_EQ(cust->getClassType(), c);
  const uZClass* info = NewValueInfo<T>::Class();
  EXPECT_EQ(std::wstring(info->getName()), std::wstring(L"NewValueInfo<") + AttrValueTypeName<T>::name + L">");
  EXPECT_TRUE(info->isDerivedFrom(ObserverInfo::Class()));
}

TYPED_TEST(AttrTyped, CopiesAndDuplicates) {
  using T = TypeParam;
  const T v = sample<T>();
  auto a = makeAttr<T>(&v);
  AttrContainer box;
  ASSERT_TRUE(box.addAttribute(new CustAttr<T>(BaseNode::CreateNew, a.get()), L"c"));
  Attribute* cust = box.getAttribute(L"c");

  // Copies through the base pointer from a CustAttr into a plain Attr; only the value has to come
  // across.
  SmartPtr<Attribute> copy(new Attr<T>(BaseNode::CreateCopy, cust));
  EXPECT_TRUE(same(static_cast<Attr<T>&>(*copy).valueHolder()->value, v));
  EXPECT_TRUE(*copy == *a);
  // Equality goes by value, so a plain attribute equals a custom one that sits in a container.
  EXPECT_TRUE(*a == *cust);
  EXPECT_FALSE(*copy != *cust);

  static const int selector = 1;
  // A non-null selector turns the duplicate into a plain Attr<T>, which has the value but no
  // location.
  SmartPtr<Attribute> plain(cust->duplicateAttr(BaseNode::CreateCopy, &selector));
  EXPECT_EQ(dynamic_cast<CustAttr<T>*>(plain.get()), nullptr);
  EXPECT_TRUE(same(static_cast<Attr<T>&>(*plain).valueHolder()->value, v));
  EXPECT_EQ(plain->getLocation(0xFFFFFFFFu), nullptr);

  SmartPtr<Attribute> custCopy(cust->duplicateAttr(BaseNode::CreateCopy, nullptr));
  ASSERT_NE(dynamic_cast<CustAttr<T>*>(custCopy.get()), nullptr);
  // With a null selector the duplicate stays a CustAttr and still names box as its location,
  // although it was never added there.
  EXPECT_EQ(custCopy->getLocation(0xFFFFFFFFu), &box);
  EXPECT_TRUE(same(static_cast<Attr<T>&>(*custCopy).valueHolder()->value, v));

  // The same null selector, but without a source: neither the value nor the location is taken
  // over.
  SmartPtr<Attribute> empty(cust->duplicateAttr(Attribute::CreateWithoutSource, nullptr));
  EXPECT_TRUE(attrvalue::isDefault(static_cast<Attr<T>&>(*empty).valueHolder()->value));
  EXPECT_EQ(empty->getLocation(0xFFFFFFFFu), nullptr);

  // Assignment copies the value, the whole of it (a scan point with colour and normal).
  auto b = makeAttr<T>();
  *b = *a;
  EXPECT_TRUE(same(b->valueHolder()->value, v));
  *b = *b;
  // Self-assignment must keep the value; clearing the target before copying would empty a vector
  // here.
  EXPECT_TRUE(same(b->valueHolder()->value, v));
}

TYPED_TEST(AttrTyped, TextFormReadsBack) {
  using T = TypeParam;
  const T v = sample<T>();
  auto a = makeAttr<T>(&v);
  const String text = a->valueToString();
  auto b = makeAttr<T>();
  b->assignFrom(text, nullptr, nullptr);
  EXPECT_TRUE(same(b->valueHolder()->value, v)) << utf8(text);
  // The text of another kind is read with the target's reading: our own text, through an
  // attribute of another class, gives the same value.
  SmartPtr<Attribute> carrier(new Attr<String>(BaseNode::CreateNew, nullptr));
  // The text of a String attribute is its value, unquoted and unescaped, so c is given exactly the
  // characters that b was given.
  static_cast<Attr<String>&>(*carrier).setValue(text, nullptr, nullptr);
  auto c = makeAttr<T>();
  *c = *carrier;
  EXPECT_TRUE(same(c->valueHolder()->value, v)) << utf8(text);
}

TYPED_TEST(AttrTyped, StreamFormReadsBackWithTheDefaultRule) {
  using T = TypeParam;
  const T v = sample<T>();
  for (bool writeDefaults : {false, true}) {
    SCOPED_TRACE(writeDefaults);
    WriteContextBase ctx(ModelFormat::TEXT, writeDefaults);
    auto a = makeAttr<T>(&v);
    // Starts at -1 so that the 0 checked below must have been set by writeBlock.
    int code = -1;
    const std::string block = writeBlock(*a, ctx, &code);
    EXPECT_EQ(code, 0);
    // rfind with position 0 can match only at the start, so this is a "starts with" test.
    EXPECT_EQ(block.rfind("value ", 0), 0u) << block;
    auto b = makeAttr<T>();
    EXPECT_EQ(readBlock(*b, block), 0) << block;
    EXPECT_TRUE(same(b->valueHolder()->value, v)) << block;

    // The default value: left out unless defaults are wanted; an empty block resets.
    auto d = makeAttr<T>();
    const std::string defaultBlock = writeBlock(*d, ctx);
    // Compares two truths, so it checks both directions: a bare end when defaults are left out,
    // and something more when they are wanted.
    EXPECT_EQ(defaultBlock == "}\n", !writeDefaults) << defaultBlock;
    // b still holds v here. The bare end has to reset it, and the written default has to replace
    // it, with the same result.
    EXPECT_EQ(readBlock(*b, defaultBlock), 0);
    EXPECT_TRUE(same(b->valueHolder()->value, attrvalue::defaultValue<T>())) << defaultBlock;
  }
}

TYPED_TEST(AttrTyped, FormatOneIsTheBareValue) {
  using T = TypeParam;
  const T v = sample<T>();
  // The null pass gives an attribute with the default value. The context does not ask for
  // defaults, yet the bare form must write it, since there is no keyword whose absence could stand
  // for it.
  for (const T* value : {&v, static_cast<const T*>(nullptr)}) {
    auto a = makeAttr<T>(value);
    WriteContextBase ctx(ModelFormat::VALUE_ONLY, false);
    std::ostringstream os;
    EXPECT_EQ(a->writeTo(os, &ctx), 0);
    std::ostringstream expected;
    // Builds the expected text with the formatter alone, so any keyword, line end or brace added
    // by writeTo would show up as a difference.
    DataOutFormat<T>(expected, ModelFormat::VALUE_ONLY).put(a->valueHolder()->value);
    EXPECT_EQ(os.str(), expected.str());
    EXPECT_EQ(os.precision(), 8);

    std::istringstream is(os.str());
    ReadContextBase rctx(ModelFormat::VALUE_ONLY);
    auto b = makeAttr<T>();
    // In the default pass a fresh b would already hold the right answer; filling it with v makes
    // the read prove itself.
    if (!value) b->setValue(v, nullptr, nullptr);
    b->readValueFrom(is, &rctx);
    EXPECT_TRUE(same(b->valueHolder()->value, a->valueHolder()->value)) << os.str();

    // The bare value is read with readValueFrom only: readFrom reads a block in any format,
    // and the value is no keyword of a block (skipped, 23, the kind's default).
    auto c = makeAttr<T>(&v);
    EXPECT_EQ(readBlock(*c, os.str(), ModelFormat::VALUE_ONLY), kStreamUnknownKeyword) << os.str();
    EXPECT_TRUE(same(c->valueHolder()->value, attrvalue::defaultValue<T>())) << os.str();
  }
}
