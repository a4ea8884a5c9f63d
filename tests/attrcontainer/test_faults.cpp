// Results that must tell the truth: refused changes, withheld texts, texts that do not
// read whole, attribute classes with short names.
#include <vector>

#include "attrfixture.h"
#include "attributes/attr.h"
#include "attrtestsupport.h"
#include "testdoubles.h"
#include "uzlib/appinterface.h"
#include "uzlib/models.h"

namespace attrcontainertest {
namespace {

// These tests drive an attribute container through its handle and then look at the model object
// behind it, so that a reported failure is checked against what the object really holds. Out
// parameters and attributes start with a known value, which shows whether a failed call left them
// alone. By-name and by-index calls are both tried, as they can answer differently. The guard
// level comes from the application object registered with the shared models instance, so the test
// that replaces that object must also remove it.
constexpr auto kOk = YVMessages::YV_OK;

TEST_F(AttrContainerTest, RefusedChangeIsAFailure) {
  ASSERT_EQ(handle_.addCustomAttribute<double>(L"height", 1.5), kOk);
  yvtest::RefusingObserver veto;
  ASSERT_TRUE(veto.attach(*object_->getAttribute(String(L"height"))));
  EXPECT_NE(handle_.setAttribute<double>(L"height", 2.5), kOk);
  EXPECT_NE(handle_.setAttribute<double>(kFirstCustomIndex, 2.5), kOk);
  // Reading back through the handle shows that neither refused call stored 2.5.
  double v = 0;
  ASSERT_EQ(handle_.getAttribute<double>(L"height", v), kOk);
  EXPECT_EQ(v, 1.5);
  // The observer stays attached and only its answer changes, so success here also shows that the
  // two earlier refusals left nothing behind that blocks a later change.
  veto.refuse = false;
  EXPECT_EQ(handle_.setAttribute<double>(L"height", 2.5), kOk);
}

// An application object that answers a chosen guard level.
class GuardApp : public uZ::AppInterface {
 public:
  explicit GuardApp(int level) : level_(level) {}
  int stringAttrGuardLevel() const override { return level_; }

 private:
  int level_;
};

TEST_F(AttrContainerTest, WithheldTextIsAFailureInAllFourForms) {
  ASSERT_NE(uZ::Models::instance()->getMainApp(), nullptr);
  EXPECT_EQ(uZ::Models::instance()->getMainApp()->stringAttrGuardLevel(), 2) << "the library's own application object";
  // The text is put in on the attribute itself, not through the handle, because the guard refuses
  // the handle's own writes.
  object_->getAttribute(Object::IdToken)->assignFrom(L"secret", nullptr, nullptr);

  String out(L"untouched");
  EXPECT_NE(handle_.getAttribute<String>(L"id", out), kOk);
  // Index 1 is "id": the class attributes start with name, id, label.
  EXPECT_NE(handle_.getAttribute<String>(1, out), kOk);
  EXPECT_EQ(out, String(L"untouched"));
  EXPECT_NE(handle_.setAttribute<String>(L"id", String(L"x")), kOk);
  EXPECT_NE(handle_.setAttribute<String>(1, String(L"x")), kOk);
  // The handle cannot show this text, so the attribute is asked directly.
  EXPECT_EQ(object_->getAttribute(Object::IdToken)->valueToString(), String(L"secret"));
  EXPECT_EQ(handle_.getAttribute<String>(L"label", out), kOk) << "other attributes stay open";

  // With the guard off, by name it works like any attribute; by index the text stays withheld.
  SmartPtr<GuardApp> open(new GuardApp(0));
  uZ::Models::instance()->addApp(open.get(), true);
  EXPECT_EQ(handle_.getAttribute<String>(L"id", out), kOk);
  EXPECT_EQ(out, String(L"secret"));
  EXPECT_EQ(handle_.setAttribute<String>(L"id", String(L"changed")), kOk);
  // By index only reading is withheld at level 0: this write lands, while the read below fails and
  // leaves out with "secret" from the earlier read by name.
  EXPECT_EQ(handle_.setAttribute<String>(1, String(L"by index")), kOk);
  EXPECT_NE(handle_.getAttribute<String>(1, out), kOk);
  EXPECT_EQ(out, String(L"secret"));
  EXPECT_EQ(object_->getAttribute(Object::IdToken)->valueToString(), String(L"by index"));
  // The models instance outlives this test, and another test would otherwise meet guard level 0
  // instead of the library's own 2. The checks above are EXPECTs, which do not return, so a
  // mismatch there still reaches this line.
  uZ::Models::instance()->rmApp(open.get());
}

// One text offered to an attribute of the named type; reads says whether the set must succeed.
struct TextCase {
  const wchar_t* type;
  const wchar_t* text;
  bool reads;
};

TEST_F(AttrContainerTest, TextMustReadWhole) {
  // A text is refused when too little or too much is there: for Vec3d "1 2" lacks a component and
  // "1 2 3 4" leaves "4" over, while the trailing blank of "1 2 3 " is accepted. An empty list "{
  // }" is a value, but an empty text is no int.
  const std::vector<TextCase> cases = {
      {L"int", L"12", true},
      {L"int", L" 12 \n", true},
      {L"int", L"12x", false},
      {L"int", L"", false},
      {L"int", L"x", false},
      {L"double", L"-0.25", true},
      {L"double", L"1e", false},
      {L"bool", L"1", true},
      {L"bool", L" ", false},
      {L"Vec3d<double>", L"1 2 3 ", true},
      {L"Vec3d<double>", L"1 2", false},
      {L"Vec3d<double>", L"1 2 3 4", false},
      {L"Mat4d<float>", L"1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1", true},
      {L"Mat4d<float>", L"1, 0, 0, 0", false},
      {L"std::vector<int>", L"{ 1 2 } ", true},
      {L"std::vector<int>", L"{ }", true},
      {L"std::vector<int>", L"{ 1 x }", false},
      {L"std::vector<int>", L"{ 1 2", false},
      {L"std::vector<int>", L"1 2 }", false},
      {L"std::vector<String>", L"{ \"a\" \"b c\" }", true},
      {L"std::vector<String>", L"{ \"a\" \"b\" ", false},
      {L"String", L"any text { at all", true},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(String(c.type).stringUTF8() + " <- \"" + String(c.text).stringUTF8() + "\"");
    // A new object for each case keeps the added attribute at the first free index and carries no
    // value over from the case before.
    SmartPtr<Object> holder(new Object());
    YVAttrContainer h = handleOn(holder.get());
    // An unregistered type name gives a null pointer, which the assertion below turns into a
    // failure instead of a crash.
    SmartPtr<uZ::Attribute> attribute = attrtest::makeAttrByName(c.type);
    ASSERT_TRUE(attribute);
    const String before = attribute->valueToString();
    ASSERT_TRUE(holder->addAttribute(attribute.get(), L"a"));
    EXPECT_EQ(h.setAttribute<String>(L"a", String(c.text)) == kOk, c.reads);
    // A plain Object has no class attributes beyond the common ones, so its first added attribute
    // sits at FirstFreeToken, not at the fixture's kFirstCustomIndex.
    EXPECT_EQ(h.setAttribute<String>(Object::FirstFreeToken, String(c.text)) == kOk, c.reads);
    if (!c.reads) {
      EXPECT_EQ(attribute->valueToString(), before) << "unchanged";
    }
  }
}

TEST_F(AttrContainerTest, ShortAttributeClassNameIsAFailure) {
  // Attribute classes whose names cannot hold a value type's name between "Attr<" and ">".
  struct Named : uZ::CustAttr<int> {
    // The class pointer is kept, not owned, so the class object must outlive the attribute.
    explicit Named(const uZClass* cls) : uZ::CustAttr<int>(CreateNew, nullptr), cls_(cls) {}
    // The attribute holds an int but reports the class it was given, which lets the test choose
    // the name that the type query has to take apart.
    const uZClass* getClassType() const override { return cls_; }
    const uZClass* cls_;
  };
  // Static, because the attributes added below stay in the fixture's object after this function
  // returns and still point to these classes.
  static const uZClass kShort(L"X", uZ::Attr<int>::Class(), &frameworkModule(), {});
  static const uZClass kHeadOnly(L"Attr<", uZ::Attr<int>::Class(), &frameworkModule(), {});
  // Six characters, five for "Attr<" and one for ">", leave a type name of length 0. That is the
  // shortest name that still succeeds, with an empty result.
  static const uZClass kEmptyType(L"Attr<>", uZ::Attr<int>::Class(), &frameworkModule(), {});
  ASSERT_TRUE(object_->addAttribute(new Named(&kShort), L"short"));
  ASSERT_TRUE(object_->addAttribute(new Named(&kHeadOnly), L"head"));
  ASSERT_TRUE(object_->addAttribute(new Named(&kEmptyType), L"empty"));
  String type(L"untouched");
  EXPECT_NE(handle_.getAttributeType(L"short", type), kOk);
  EXPECT_NE(handle_.getAttributeType(kFirstCustomIndex + 1, type), kOk);  // "head"
  EXPECT_EQ(type, String(L"untouched"));
  EXPECT_EQ(handle_.getAttributeType(L"empty", type), kOk);
  EXPECT_TRUE(type.isEmpty());
}

}  // namespace
}  // namespace attrcontainertest
