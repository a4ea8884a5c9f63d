// The typed members over the 40 value types, called from the test app's code.
#include <type_traits>

#include "attrfixture.h"
#include "attrtestsupport.h"

namespace attrcontainertest {
namespace {

using attrtest::same;
using attrtest::sample;

// Zero-based position of T in a type list, used to pick the matching entry of the test app's
// operations. It is declared without a body, so a type that is not in the list fails to compile.
template <class T, class L>
struct PositionOf;
// The search ends when T heads the list. This form is more specialized than the next one, so it
// wins when both match.
template <class T, class... Ts>
struct PositionOf<T, uZ::AttrTypeList<T, Ts...>> : std::integral_constant<int, 0> {};
// Drops the head and counts one: a type in third place gives 1 + 1 + 0 = 2.
template <class T, class U, class... Ts>
struct PositionOf<T, uZ::AttrTypeList<U, Ts...>>
    : std::integral_constant<int, 1 + PositionOf<T, uZ::AttrTypeList<Ts...>>::value> {};

// Between the API type and the framework type (a vector kind travels as YVArray<E>).
template <class F>
ApiAttrValueT<F> toApi(const F& v) {
  // The branch not taken is discarded for each F, so a type without size() or an element type
  // still compiles.
  if constexpr (uZ::attrvalue::IsVector<F>::value) {
    ApiAttrValueT<F> a(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) a[i] = v[i];
    return a;
  } else {
    return v;
  }
}
template <class F>
F toFramework(const ApiAttrValueT<F>& a) {
  if constexpr (uZ::attrvalue::IsVector<F>::value) {
    F v;
    // The vector starts empty and grows by one element each time, so an empty array gives an empty
    // vector.
    for (std::size_t i = 0; i < a.size(); ++i) v.push_back(a[i]);
    return v;
  } else {
    return a;
  }
}

// Fixture for one value type F. Its accessors hand out the operations for F, for String and for a
// type that differs from F, all working on the same handle.
template <class F>
class TypedAccess : public AttrContainerTest {
 protected:
  using Api = ApiAttrValueT<F>;
  static constexpr int kPosition = PositionOf<F, uZ::AttrValueTypes>::value;
  // The position and Api both derive from F and must stay in step, since the number alone selects
  // the entry.
  const attrapp::Ops<Api>& typed() const { return ops<Api>(kPosition); }
  const attrapp::Ops<String>& text() const { return ops<String>(PositionOf<String, uZ::AttrValueTypes>::value); }
  // Another value type of the list, for the class test.
  using Other = std::conditional_t<std::is_same_v<F, int>, unsigned int, int>;
  // Other is int, or unsigned int when F is int, so it never equals F.
  const attrapp::Ops<Other>& other() const { return ops<Other>(PositionOf<Other, uZ::AttrValueTypes>::value); }

  // Reads by name and converts for comparison. A failed read is recorded but does not stop the
  // test; the value-initialized out is then returned.
  F readBack(const String& name) const {
    Api out{};
    EXPECT_EQ(typed().getByName(handle_, name, out), YVMessages::YV_OK);
    return toFramework<F>(out);
  }
};
// Each test below runs once for each type in the list, so an added value type is covered here
// without further change, provided sample and same can handle it.
TYPED_TEST_SUITE(TypedAccess, attrtest::ToGTest<uZ::AttrValueTypes>::type);

TYPED_TEST(TypedAccess, AddGetSetByNameAndByIndex) {
  using F = TypeParam;
  // The base class depends on the type parameter, so its members are found only through this->.
  auto& ops = this->typed();
  ASSERT_EQ(ops.add(this->handle_, L"value", toApi(sample<F>(0))), YVMessages::YV_OK);
  EXPECT_NE(ops.add(this->handle_, L"value", toApi(sample<F>(1))), YVMessages::YV_OK) << "name in use";
  // The refused second add must not have replaced the value either.
  EXPECT_TRUE(same(this->readBack(L"value"), sample<F>(0)));

  int index = -1;
  ASSERT_EQ(this->handle_.getAttributeIndex(L"value", index), YVMessages::YV_OK);
  EXPECT_EQ(index, kFirstCustomIndex);  // after the class attributes
  typename TestFixture::Api byIndex{};
  ASSERT_EQ(ops.getByIndex(this->handle_, index, byIndex), YVMessages::YV_OK);
  EXPECT_TRUE(same(toFramework<F>(byIndex), sample<F>(0)));

  // Each write uses a sample that differs from the value before it, so a write without effect
  // would show. For bool the samples 0, 1 and 2 are true, false, true.
  ASSERT_EQ(ops.setByName(this->handle_, L"value", toApi(sample<F>(1))), YVMessages::YV_OK);
  EXPECT_TRUE(same(this->readBack(L"value"), sample<F>(1)));
  ASSERT_EQ(ops.setByIndex(this->handle_, index, toApi(sample<F>(2))), YVMessages::YV_OK);
  EXPECT_TRUE(same(this->readBack(L"value"), sample<F>(2)));

  // Unknown names and indexes out of range fail.
  typename TestFixture::Api untouched = toApi(sample<F>(3));
  EXPECT_NE(ops.getByName(this->handle_, L"missing", untouched), YVMessages::YV_OK);
  // The attribute was added last, so index + 1 is the first index out of range.
  EXPECT_NE(ops.getByIndex(this->handle_, index + 1, untouched), YVMessages::YV_OK);
  EXPECT_NE(ops.getByIndex(this->handle_, -1, untouched), YVMessages::YV_OK);
  EXPECT_NE(ops.setByIndex(this->handle_, index + 1, untouched), YVMessages::YV_OK);
  EXPECT_TRUE(same(toFramework<F>(untouched), sample<F>(3)));
}

TYPED_TEST(TypedAccess, ClassTestRefusesAnotherValueType) {
  using F = TypeParam;
  using Other = typename TestFixture::Other;
  ASSERT_EQ(this->typed().add(this->handle_, L"value", toApi(sample<F>(0))), YVMessages::YV_OK);
  Other out = 7;
  // The attribute's class is compared with the requested type, with no conversion even between int
  // and unsigned int.
  EXPECT_NE(this->other().getByName(this->handle_, L"value", out), YVMessages::YV_OK);
  EXPECT_EQ(out, Other{7}) << "out parameter untouched";
  EXPECT_NE(this->other().setByName(this->handle_, L"value", Other{1}), YVMessages::YV_OK);
  EXPECT_TRUE(same(this->readBack(L"value"), sample<F>(0)));
  // Here the roles are swapped: F asks for the fixture's int attribute "count". An int is left out
  // too, because for it the access would rightly succeed.
  if constexpr (!std::is_same_v<F, String> && !std::is_same_v<F, int>) {  // a String reaches any attribute
    typename TestFixture::Api untouched = toApi(sample<F>(1));
    EXPECT_NE(this->typed().getByName(this->handle_, L"count", untouched), YVMessages::YV_OK) << "an int";
    EXPECT_TRUE(same(toFramework<F>(untouched), sample<F>(1)));
  }
}

TYPED_TEST(TypedAccess, TextFormReadsAndWritesEveryAttribute) {
  using F = TypeParam;
  ASSERT_EQ(this->typed().add(this->handle_, L"value", toApi(sample<F>(0))), YVMessages::YV_OK);
  String text;
  ASSERT_EQ(this->text().getByName(this->handle_, L"value", text), YVMessages::YV_OK);
  EXPECT_TRUE(text.compareEquality(this->object_->getAttribute(String(L"value"))->valueToString()));

  // The text of another value, written by name and by index, reads back as that value.
  const String written = uZ::Attr<F>(BaseNode::CreateNew, nullptr).valueToString();  // the default's text
  // Never added to the object; it only produces the text form of sample 1. As same compares
  // floating values bit for bit, that text must carry full precision.
  SmartPtr<uZ::Attr<F>> model(new uZ::Attr<F>(BaseNode::CreateNew, nullptr));
  model->setValue(sample<F>(1), nullptr, nullptr);
  ASSERT_EQ(this->text().setByName(this->handle_, L"value", model->valueToString()), YVMessages::YV_OK);
  EXPECT_TRUE(same(this->readBack(L"value"), sample<F>(1)));
  // Writing the default's text over sample 1 shows that the write by index took effect, and
  // reading it back must give the identical text.
  ASSERT_EQ(this->text().setByIndex(this->handle_, kFirstCustomIndex, written), YVMessages::YV_OK);
  EXPECT_TRUE(same(this->readBack(L"value"), uZ::attrvalue::defaultValue<F>()));
  String byIndex;
  ASSERT_EQ(this->text().getByIndex(this->handle_, kFirstCustomIndex, byIndex), YVMessages::YV_OK);
  EXPECT_TRUE(byIndex.compareEquality(written));
}

TEST_F(AttrContainerTest, EmptyArrayIsResizedToZero) {
  ASSERT_EQ(handle_.addCustomAttribute<YVArray<int>>(L"empty", YVArray<int>()), YVMessages::YV_OK);
  // Starts with three elements, so a getter that only copied the zero stored ones would leave the
  // size at 3.
  YVArray<int> out(3);
  ASSERT_EQ(handle_.getAttribute<YVArray<int>>(L"empty", out), YVMessages::YV_OK);
  EXPECT_EQ(out.size(), 0u);
}

}  // namespace
}  // namespace attrcontainertest
