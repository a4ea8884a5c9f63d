// Fields, UUIDs and custom attributes of framework containers survive the model stream and
// a copy.
#include <sstream>

#include "attrfixture.h"
#include "attributes/attr.h"
#include "uzlib/modelstream.h"

namespace attrcontainertest {
namespace {

// A failed write is reported without stopping the test, and whatever text was produced is still
// returned.
std::string write(AttrContainer& c) {
  std::ostringstream os;
  uZ::WriteContextBase ctx;
  EXPECT_EQ(c.writeTo(os, &ctx), 0);
  return os.str();
}

// Hands back the reader's own result for the tests to judge: they expect 0 for a full read and 23
// when blocks were skipped but the rest was read.
int read(AttrContainer& c, const std::string& text) {
  std::istringstream is(text);
  uZ::ReadContextBase ctx;
  return c.readFrom(is, &ctx);
}

// A container with a class attribute set, custom attributes, a UUID and nested fields
// (one with a UUID and an attribute of its own, one empty slot).
SmartPtr<TestObject> populated() {
  SmartPtr<TestObject> o(new TestObject());
  o->count()->setValue(42, nullptr, nullptr);
  auto* text = new uZ::CustAttr<String>(BaseNode::CreateNew, nullptr);
  text->setValue(L"two\nlines \"quoted\"", nullptr, nullptr);
  o->addAttribute(text, L"note");
  auto* vec = new uZ::CustAttr<std::vector<double>>(BaseNode::CreateNew, nullptr);
  // Negative zero is there for its sign: expectSameContent wants "-0" in the text, which a plain 0
  // would not give.
  vec->setValue({1.5, -0.0}, nullptr, nullptr);
  o->addAttribute(vec, L"samples");
  // Called for its effect, not its result: asking for the UUID gives the object one, which hasUuid
  // reports later. The same goes for sub below, while inner is left without.
  o->getUuid();
  SmartPtr<Object> sub(new Object());
  sub->getUuid();
  auto* depth = new uZ::CustAttr<int>(BaseNode::CreateNew, nullptr);
  depth->setValue(7, nullptr, nullptr);
  sub->addAttribute(depth, L"depth");
  SmartPtr<uZ::AttrContainer> inner(new uZ::AttrContainer());
  sub->addField(inner.get(), L"inner", 16);
  o->addField(sub.get(), L"sub", 16);
  // The empty slot still counts: sub is field 0 and this one is field 1, so the object has two
  // fields, one of them null.
  o->addField(nullptr, L"empty", 16);
  return o;
}

// Here a is the source and b the reloaded or copied object. A failed ASSERT leaves only this
// helper, so the calling test goes on with its next line.
void expectSameContent(AttrContainer& a, AttrContainer& b, bool sameUuid) {
  EXPECT_EQ(a.getAttribute(TestObject::CountToken)->valueToString(), String(L"42"));
  EXPECT_EQ(b.getAttribute(TestObject::CountToken)->valueToString(), String(L"42"));
  ASSERT_TRUE(b.getAttribute(String(L"note")));
  EXPECT_EQ(a.getAttribute(String(L"note"))->valueToString(), b.getAttribute(String(L"note"))->valueToString());
  // Equal text alone would not show that the attribute came back as a String, so its class is
  // compared too.
  EXPECT_EQ(b.getAttribute(String(L"note"))->getClassType(), uZ::Attr<String>::Class());
  ASSERT_TRUE(b.getAttribute(String(L"samples")));
  EXPECT_EQ(b.getAttribute(String(L"samples"))->valueToString(), String(L"{ 1.5 -0 } "));
  ASSERT_EQ(b.getNumFields(), 2u);
  EXPECT_EQ(b.getField(1u), nullptr);
  AttrContainer* sub = b.getField(b.getFieldToken(L"sub"));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->getClassType(), Object::Class());
  ASSERT_TRUE(sub->getAttribute(String(L"depth")));
  EXPECT_EQ(sub->getAttribute(String(L"depth"))->valueToString(), String(L"7"));
  ASSERT_NE(sub->getField(0u), nullptr);
  EXPECT_EQ(sub->getField(0u)->getClassType(), uZ::AttrContainer::Class());
  AttrContainer* theirSub = a.getField(0u);
  // hasUuid is asked before any getUuid, as getUuid would itself create the UUID whose absence a
  // copy has to show.
  EXPECT_EQ(sub->hasUuid(), sameUuid);
  EXPECT_EQ(b.hasUuid(), sameUuid);
  if (sameUuid) {
    EXPECT_EQ(b.getUuid(), a.getUuid());
    EXPECT_EQ(sub->getUuid(), theirSub->getUuid());
  }
}

TEST(ContainerStream, FieldsUuidsAndCustomAttributesSurviveSaveAndReload) {
  SmartPtr<TestObject> saved = populated();
  const std::string text = write(*saved);
  SmartPtr<TestObject> loaded(new TestObject());
  EXPECT_EQ(read(*loaded, text), 0) << text;
  expectSameContent(*saved, *loaded, true);
  // Comparing the whole text also catches differences that expectSameContent does not look at,
  // such as the inner container's name.
  EXPECT_EQ(write(*loaded), text) << "a second save writes the same";
}

TEST(ContainerStream, DamagedInputIsRefusedOrSkipped) {
  SmartPtr<TestObject> o(new TestObject());
  EXPECT_NE(read(*o, "uuid \"not-a-uuid\"\n"), 0);
  // The refused text leaves no UUID behind, not even a partly read one.
  EXPECT_FALSE(o->hasUuid());
  // Unknown classes and keywords are skipped with their blocks; what follows still reads.
  EXPECT_EQ(read(*o,
                 "custom {\n  name \"a\"\n  class \"Attr<nothing>\"\n  value 1\n}\n"
                 "field {\n  name \"f\"\n  class \"NoSuchClass\"\n  x {\n  }\n}\n"
                 "later 1\n"
                 "attribute {\n  name \"count\"\n  value 5\n}\n"),
            23);
  EXPECT_FALSE(o->getAttribute(String(L"a")));
  // The count stands last in the input, after an unknown value class, an unknown field class with
  // a nested block and an unknown keyword. Reading 5 shows that each skip ended at the right
  // place.
  EXPECT_EQ(o->count()->valueToString(), String(L"5"));
}

// A name is one attribute's or one field's, however they come: a stream that gives a field
// and a custom attribute one name would otherwise lose the field once written and read back.
TEST(ContainerStream, ANameIsAnAttributeOrAFieldNeverBoth) {
  SmartPtr<TestObject> o(new TestObject());
  ASSERT_TRUE(o->addField(nullptr, L"slot", 16));
  SmartPtr<uZ::Attribute> taken(new uZ::CustAttr<int>(BaseNode::CreateNew, nullptr));
  EXPECT_FALSE(o->addAttribute(taken.get(), L"slot"));
  // The refused attribute left no slot behind: the count is still the four class attributes.
  EXPECT_EQ(o->getNumAttributes(), unsigned{TestObject::NumClassAttributes});

  const std::string fieldFirst =
      "field {\n  name \"x\"\n  class \"AttrContainer\"\n}\n"
      "custom {\n  name \"x\"\n  class \"Attr<int>\"\n  value 3\n}\n";
  const std::string customFirst =
      "custom {\n  name \"x\"\n  class \"Attr<int>\"\n  value 3\n}\n"
      "field {\n  name \"x\"\n  class \"AttrContainer\"\n}\n";
  // Both orders are tried, so the outcome has to depend on which block comes first and not on its
  // kind. The list holds copies of the strings, and the comparison with fieldFirst below is by
  // content.
  for (const std::string& text : {fieldFirst, customFirst}) {
    SCOPED_TRACE(text);
    SmartPtr<TestObject> loaded(new TestObject());
    EXPECT_EQ(read(*loaded, text), 23) << "the second of the name is skipped";
    const bool field = text == fieldFirst;
    EXPECT_EQ(loaded->getFieldToken(L"x") != uZ::AttrContainer::NoToken, field);
    EXPECT_EQ(loaded->getAttribute(String(L"x")) != nullptr, !field);
    // The saved text holds just the winner of the name, so this read returns 0 where the first
    // returned 23, and writing again gives the same text.
    SmartPtr<TestObject> again(new TestObject());
    const std::string saved = write(*loaded);
    EXPECT_EQ(read(*again, saved), 0) << saved;
    EXPECT_EQ(write(*again), saved);
  }
}

TEST(ContainerCopy, CopiesValuesCustomAttributesAndFieldsButNotTheUuid) {
  SmartPtr<TestObject> source = populated();
  SmartPtr<TestObject> copy(new TestObject());
  EXPECT_EQ(copy->copyFrom(source.get()), 0);
  expectSameContent(*source, *copy, false);
  // Different addresses show that sub was duplicated, so a change to the copy's field does not
  // reach the source's.
  EXPECT_NE(copy->getField(0u), source->getField(0u)) << "fields are copied, not shared";
  // Copying from itself or from null is refused with 1.
  EXPECT_EQ(copy->copyFrom(copy.get()), 1);
  EXPECT_EQ(copy->copyFrom(nullptr), 1);
}

}  // namespace
}  // namespace attrcontainertest
