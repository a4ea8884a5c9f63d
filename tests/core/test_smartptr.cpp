#include <gtest/gtest.h>

#include <utility>

#include "yvbase/module.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

using namespace YV_1_1;

namespace regtest {
Module& testModule() {
  static Module m;
  return m;
}
}  // namespace regtest
using regtest::testModule;

namespace {

// Records what the count read while the deleting destructor ran.
struct Probe : BaseNode {
  explicit Probe(int* seen, int* deaths) : seen_(seen), deaths_(deaths) {}
  ~Probe() override {
    *seen_ = refCount();
    ++*deaths_;
  }
  int* seen_;
  int* deaths_;
};

}  // namespace

namespace regtest {
// A small registered hierarchy; Odd names BaseNode as its parent although its C++ base is Mid.
struct Top : BaseNode {
  UZ_DECLARE_CLASS()
};
struct Mid : Top {
  UZ_DECLARE_CLASS()
};
struct Leaf : Mid {
  UZ_DECLARE_CLASS()
};
struct Odd : Mid {
  UZ_DECLARE_CLASS()
};

UZ_IMPLEMENT_CLASS(Top, L"Top", BaseNode, testModule())
UZ_IMPLEMENT_CLASS(Mid, L"Mid", Top, testModule())
UZ_IMPLEMENT_CLASS(Leaf, L"Leaf", Mid, testModule())
UZ_IMPLEMENT_CLASS(Odd, L"Odd", BaseNode, testModule())

}  // namespace regtest

using namespace regtest;

TEST(SmartPtr, LastReleaseMarksTheCountDead) {
  int seen = 0, deaths = 0;
  {
    SmartPtr<Probe> a(new Probe(&seen, &deaths));
    SmartPtr<Probe> b = a;
    EXPECT_EQ(a->refCount(), 2);
    b.reset();
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(static_cast<unsigned>(seen), 0xF000DEADu);
}

TEST(SmartPtr, SelfAssignmentAndSelfMoveKeepTheObject) {
  int seen = 0, deaths = 0;
  SmartPtr<Probe> p(new Probe(&seen, &deaths));
  SmartPtr<Probe>& alias = p;
  p = alias;
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(p->refCount(), 1);
  p = std::move(alias);
  EXPECT_EQ(deaths, 0);
  ASSERT_NE(p.get(), nullptr);
  EXPECT_EQ(p->refCount(), 1);
}

// Every assignment form into a pointer that holds X, from X (another reference), from Y and
// from null: the target ends on the source's object with one reference per holder, and every
// object dies once its holders are gone.
TEST(SmartPtr, EveryAssignmentFormKeepsTheCountsRight) {
  enum class Form { Copy, Move, Raw, Null };
  enum class From { Same, Other, Empty };
  for (Form form : {Form::Copy, Form::Move, Form::Raw, Form::Null}) {
    for (From from : {From::Same, From::Other, From::Empty}) {
      SCOPED_TRACE(testing::Message() << "form " << int(form) << " from " << int(from));
      int seen = 0, deaths = 0;
      {
        SmartPtr<Probe> x(new Probe(&seen, &deaths));
        SmartPtr<Probe> target = x;
        SmartPtr<Probe> source;
        if (from == From::Same) source = x;
        if (from == From::Other) source = SmartPtr<Probe>(new Probe(&seen, &deaths));
        Probe* expected = form == Form::Null ? nullptr : source.get();
        const bool sourceKeeps = form != Form::Move;  // null and raw leave the source as it was
        switch (form) {
          case Form::Copy: target = source; break;
          case Form::Move: target = std::move(source); break;
          case Form::Raw: target = source.get(); break;
          case Form::Null: target = nullptr; break;
        }
        EXPECT_EQ(target.get(), expected);
        EXPECT_EQ(x->refCount(), 1 + (target.get() == x.get()) + (from == From::Same && sourceKeeps));
        if (from == From::Other && expected) {
          EXPECT_EQ(expected->refCount(), 1 + sourceKeeps);
        }
        EXPECT_EQ(deaths, 0);
        x.reset();
        source.reset();  // NOLINT(bugprone-use-after-move): a moved-from pointer must still reset cleanly
        target.reset();
      }
      EXPECT_EQ(deaths, from == From::Other ? 2 : 1);
    }
  }
}

TEST(SmartPtr, ReleaseHandsTheReferenceOver) {
  int seen = 0, deaths = 0;
  SmartPtr<Probe> p(new Probe(&seen, &deaths));
  Probe* raw = p.release();
  EXPECT_EQ(p.get(), nullptr);
  EXPECT_EQ(raw->refCount(), 1);
  {
    SmartPtr<Probe> again(raw);  // a second reference; the first is still ours
    EXPECT_EQ(raw->refCount(), 2);
  }
  EXPECT_EQ(deaths, 0);
  BaseNode::releaseReference(raw);
  EXPECT_EQ(deaths, 1);
}

TEST(SmartPtr, ResetSwapAndUnsafe) {
  SmartPtr<Probe> empty;
  empty.reset();
  EXPECT_EQ(empty.get(), nullptr);
  EXPECT_EQ(SmartPtr<Probe>::NIL.get(), nullptr);
  int seen = 0, deaths = 0;
  auto* raw = new Probe(&seen, &deaths);
  SmartPtr<Probe> a(static_cast<BaseNode*>(raw), SmartPtr<Probe>::unsafe_tag{});
  SmartPtr<Probe> b;
  b.reset(raw, SmartPtr<Probe>::unsafe_tag{});
  EXPECT_EQ(raw->refCount(), 2);
  a.swap(b);
  EXPECT_EQ(raw->refCount(), 2);
  Probe* out = nullptr;
  a.swap(out);
  EXPECT_EQ(out, raw);
  EXPECT_EQ(a.get(), nullptr);
  a.swap(out);
  SmartPtr<BaseNode> base = a;  // a derived pointer converts
  EXPECT_EQ(raw->refCount(), 3);
}

TEST(ClassRegistration, AnswersTheRegisteredTree) {
  EXPECT_TRUE(Leaf::Class()->isDerivedFrom(Top::Class()));
  EXPECT_TRUE(Leaf::Class()->isDerivedFrom(Leaf::Class()));
  EXPECT_TRUE(Leaf::Class()->isDerivedFrom(BaseNode::Class()));
  EXPECT_FALSE(Top::Class()->isDerivedFrom(Leaf::Class()));
  EXPECT_FALSE(Odd::Class()->isDerivedFrom(Mid::Class()));  // registered under BaseNode only
  EXPECT_TRUE(Odd::Class()->isDerivedFrom(BaseNode::Class()));
  EXPECT_FALSE(Leaf::Class()->isDerivedFrom(nullptr));
  EXPECT_EQ(Leaf::Class()->create(), nullptr);
  EXPECT_STREQ(Mid::Class()->getName(), L"Mid");
  EXPECT_EQ(Mid::Class()->getParent(), Top::Class());
  EXPECT_EQ(Mid::Class()->getModule(), &testModule());
  EXPECT_EQ(Top::Class(), Top::Class());
  Leaf leaf;
  const BaseNode& node = leaf;
  EXPECT_EQ(node.getClassType(), Leaf::Class());
  EXPECT_EQ(uZClass::find(L"Odd"), Odd::Class());
  EXPECT_GE(testModule().classCount(), 4u);
}
