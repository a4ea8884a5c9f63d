// The handle (copies, comparison, construction from a type name), the structure queries
// and the answers of a closed workspace.
#include <functional>
#include <vector>

#include "attrcontainer/typenamealiases.h"
#include "attrfixture.h"

namespace attrcontainertest {
namespace {

// These tests check what a handle reports about the container it refers to, and how that changes
// as fields, attributes and aliases come and go. Larger groups of expectations are tables of named
// predicates that one helper runs against a handle, so the same table can serve several handles.
// The order of steps matters: indexes follow the order of adding, and closing the workspace cannot
// be undone within a test. The alias table is shared with the handles, so a test that changes it
// has to put it back.
constexpr auto kOk = YVMessages::YV_OK;

// A named predicate; the name is printed when it fails, since the line number would only point
// into expectAll.
struct Check {
  const char* what;
  std::function<bool(YVAttrContainer&)> holds;
};

// Runs every check even after a failure. They share one handle and run in table order, so a check
// that changes the container would affect those after it.
void expectAll(YVAttrContainer& handle, const std::vector<Check>& checks) {
  for (const Check& c : checks) EXPECT_TRUE(c.holds(handle)) << c.what;
}

TEST_F(AttrContainerTest, HandlesCopyCompareAndAssign) {
  YVAttrContainer a, b;
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a.isValid());
  // Even a handle without a container has an implementation object that can be asked; it just has
  // no model context.
  EXPECT_FALSE(a.getAttrContainerImpl()->getModelContext());

  YVAttrContainer copy(handle_);
  EXPECT_TRUE(copy == handle_);
  // Equality is about the container referred to, not about the implementation object: each copy
  // has its own.
  EXPECT_NE(copy.getAttrContainerImpl(), handle_.getAttrContainerImpl());
  // Assigning through a reference keeps compilers from warning about a plain self-assignment,
  // which is what is tested here. It must not drop the container before taking it again.
  const YVAttrContainer& itself = copy;
  copy = itself;
  EXPECT_TRUE(copy.isValid());
  EXPECT_TRUE(copy == handle_);

  SmartPtr<Object> other(new Object());
  YVAttrContainer onOther = handleOn(other.get());
  // Counted after onOther was made, so its reference is included. The local other keeps the object
  // alive, which makes reading the count after the assignment valid.
  const auto refs = other->refCount();
  onOther = handle_;
  EXPECT_TRUE(onOther == handle_);
  EXPECT_EQ(other->refCount(), refs - 1) << "the old container's reference is released";
  EXPECT_TRUE(onOther != a);
}

TEST_F(AttrContainerTest, NewObjectsComeFromTheClassFactory) {
  SmartPtr<YVWorkspace> workspace(new YVWorkspace(workspace_));
  YVAttrContainer made(L"Object", workspace);
  EXPECT_TRUE(made.isValid());
  EXPECT_TRUE(made.getTypeName().compareEquality(L"Object"));

  // A failed construction still yields a usable handle: invalid, but with its implementation and
  // the workspace's model context in place.
  YVAttrContainer unknown(L"NoSuchType", workspace);
  EXPECT_FALSE(unknown.isValid());
  EXPECT_EQ(unknown.getAttrContainerImpl()->getModelContext().get(), context_.get()) << "keeps the workspace";
  // The name of a framework class that is not an attribute container gives an invalid handle, just
  // as an unknown name does.
  YVAttrContainer notAContainer(L"ModelContext", workspace);
  EXPECT_FALSE(notAContainer.isValid());

  YVAttrContainer noWorkspace(L"Object", SmartPtr<YVWorkspace>());
  EXPECT_FALSE(noWorkspace.isValid());
  // Comes last because the workspace stays closed: the same pointer that produced a valid object
  // above must now give an invalid handle.
  workspace_->onWorkspaceDestroyed();
  YVAttrContainer closed(L"Object", workspace);
  EXPECT_FALSE(closed.isValid());
  EXPECT_FALSE(closed.getAttrContainerImpl()->getWorkspaceImpl()) << "a closed workspace is not kept";
}

TEST_F(AttrContainerTest, StructureQueries) {
  // The table below relies on this order. The class attributes are name 0, id 1, label 2 and count
  // 3, so c_int gets 4 and c_vec 5, six in all. Among the fields, which are counted separately,
  // sub is 0 and empty is 1.
  ASSERT_EQ(handle_.addCustomAttribute<int>(L"c_int", 5), kOk);
  ASSERT_EQ(handle_.addCustomAttribute<YVArray<double>>(L"c_vec", YVArray<double>(2)), kOk);
  SmartPtr<Object> sub(new Object());
  ASSERT_EQ(handle_.addField(L"sub", handleOn(sub.get())), kOk);
  ASSERT_EQ(handle_.addField(L"empty", YVAttrContainer()), kOk) << "an empty field slot";
  // Fields and attributes share one set of names, so each kind refuses a name the other already
  // uses. None of these three refused calls may change the counts checked below.
  EXPECT_NE(handle_.addField(L"count", handleOn(sub.get())), kOk) << "name of an attribute";
  EXPECT_NE(handle_.addField(L"self", handle_), kOk) << "a cycle";
  EXPECT_NE(handle_.addCustomAttribute<bool>(L"sub", true), kOk) << "name of a field";
  // Assigned before the table runs, which then checks that a second assignUuid returns the same
  // UUID instead of a new one.
  const String uuid = handle_.assignUuid();
  object_->setName(L"probe");

  // One check a line reads best as a table.
  // clang-format off
  expectAll(handle_, {
      {"attribute count", [](auto& h) { return h.getNumAttributes() == 6; }},
      {"every object's class attributes first", [](auto& h) {
         // The operands of && run from left to right, so each name is compared only after the call
         // that fills it has succeeded.
         String n0, n1, n2;
         return h.getAttributeName(0, n0) == kOk && n0 == String(L"name") && h.getAttributeName(1, n1) == kOk &&
                n1 == String(L"id") && h.getAttributeName(2, n2) == kOk && n2 == String(L"label");
       }},
      {"index of a class attribute", [](auto& h) { int i = 0; return h.getAttributeIndex(L"count", i) == kOk && i == 3; }},
      {"index of a custom attribute", [](auto& h) { int i = 0; return h.getAttributeIndex(L"c_vec", i) == kOk && i == 5; }},
      {"index of no attribute", [](auto& h) { int i = 0; return h.getAttributeIndex(L"nope", i) != kOk && i == -1; }},
      {"index of a field", [](auto& h) { int i = 0; return h.getAttributeIndex(L"sub", i) != kOk && i == -1; }},
      {"name at an index", [](auto& h) { String n; return h.getAttributeName(5, n) == kOk && n == String(L"c_vec"); }},
      {"name past the end", [](auto& h) { String n(L"x"); return h.getAttributeName(6, n) != kOk && n.isNull(); }},
      {"name at -1", [](auto& h) { String n(L"x"); return h.getAttributeName(-1, n) != kOk && n.isNull(); }},
      {"type of a class int", [](auto& h) { String t; return h.getAttributeType(L"count", t) == kOk && t == String(L"int"); }},
      {"type of a custom int", [](auto& h) { String t; return h.getAttributeType(L"c_int", t) == kOk && t == String(L"int"); }},
      {"type of a vector", [](auto& h) { String t; return h.getAttributeType(5, t) == kOk && t == String(L"std::vector<double>"); }},
      {"type of a field", [](auto& h) { String t(L"x"); return h.getAttributeType(L"sub", t) != kOk && t == String(L"x"); }},
      {"type past the end", [](auto& h) { String t(L"x"); return h.getAttributeType(9, t) != kOk && t == String(L"x"); }},
      {"field count", [](auto& h) { return h.getNumFields() == 2; }},
      {"field by name", [](auto& h) { return h.getField(L"sub").isValid(); }},
      {"field by index", [&](auto& h) { return h.getField(0) == handleOn(sub.get()); }},
      {"empty field slot", [](auto& h) { return !h.getField(1).isValid(); }},
      {"field of an attribute's name", [](auto& h) { return !h.getField(L"count").isValid(); }},
      {"missing field keeps the workspace",
       [&](auto& h) { return h.getField(7).getAttrContainerImpl()->getModelContext().get() == context_.get(); }},
      {"type name", [](auto& h) { return h.getTypeName() == String(L"Object"); }},
      {"kind of a base", [](auto& h) { return h.isKindOf(L"AttrContainer") && h.isKindOf(L"Object"); }},
      {"kind of another type", [](auto& h) { return !h.isKindOf(L"Scan") && !h.isKindOf(L""); }},
      {"uuid", [&](auto& h) { return uuid.length() == 36 && h.getUuid() == uuid && h.assignUuid() == uuid; }},
      {"name", [](auto& h) { return h.getName() == String(L"probe"); }},
  });
  // clang-format on

  EXPECT_EQ(handle_.setField(L"empty", handleOn(sub.get())), kOk);
  // Setting does not create a field: an unknown name fails, and so does index 2, one past the two
  // existing slots.
  EXPECT_NE(handle_.setField(L"nope", handleOn(sub.get())), kOk);
  // Storing an empty handle clears the slot but keeps it and its name, so removing "sub" below
  // still succeeds the first time.
  EXPECT_EQ(handle_.setField(0, YVAttrContainer()), kOk);
  EXPECT_NE(handle_.setField(2, YVAttrContainer()), kOk);
  EXPECT_EQ(handle_.rmField(L"sub"), kOk);
  EXPECT_NE(handle_.rmField(L"sub"), kOk);
  // One of two slots is gone; the remaining one, "empty", now holds sub.
  EXPECT_EQ(handle_.getNumFields(), 1);
  EXPECT_NE(handle_.rmCustomAttribute(L"count"), kOk) << "class attributes stay";
  EXPECT_EQ(handle_.rmCustomAttribute(L"c_int"), kOk);
  // Six less c_int; the refused removal of count took nothing away.
  EXPECT_EQ(handle_.getNumAttributes(), 5);
  // Being a field of a container that has a UUID gives sub none of its own.
  EXPECT_TRUE(handleOn(sub.get()).getUuid() == String::EMPTY) << "no UUID until one is assigned";
}

TEST_F(AttrContainerTest, AliasesNameFrameworkClassesForTheApi) {
  // A reference to the table that handles consult as well, so the aliases added here change what
  // handle_ answers.
  TypeNameAliases& aliases = theTypeNameAliases();
  EXPECT_EQ(aliases.toApiTypeName(L"PtSetObject"), String(L"Scan"));
  EXPECT_EQ(aliases.toFrameworkTypeName(L"Scan"), String(L"PtSetObject"));
  // "Scan" is no key in the map from framework to API names, and a name without an entry comes
  // back as it is.
  EXPECT_EQ(aliases.toApiTypeName(L"Scan"), String(L"Scan")) << "each map in its own direction";
  EXPECT_EQ(aliases.toFrameworkTypeName(L"PtSetObject"), String(L"PtSetObject"));
  EXPECT_EQ(aliases.toApiTypeName(L""), String(L""));

  // An alias of a framework class shows in getTypeName and isKindOf.
  TypeNameAliases local;
  local.addTypeAlias(L"A", L"x");
  // A second alias for A replaces the entry A to x in one map with A to y, and adds y to A in the
  // other, where x to A remains.
  local.addTypeAlias(L"A", L"y");
  EXPECT_EQ(local.toApiTypeName(L"A"), String(L"y"));
  EXPECT_EQ(local.toFrameworkTypeName(L"x"), String(L"A")) << "the old API name's entry stays";
  aliases.addTypeAlias(L"Object", L"ApiObject");
  EXPECT_EQ(handle_.getTypeName(), String(L"ApiObject"));
  EXPECT_TRUE(handle_.isKindOf(L"ApiObject"));
  // Overwriting with names that map to themselves gives the same answers as having no entry. The
  // first call restores "Object" for getTypeName; the second replaces the entry that still led
  // from ApiObject to Object. Without them, tests that expect the type name "Object" could fail
  // after this one.
  aliases.addTypeAlias(L"Object", L"Object");
  aliases.addTypeAlias(L"ApiObject", L"ApiObject");
}

TEST_F(AttrContainerTest, ClosedWorkspaceGivesEmptyResults) {
  // The container is filled before the workspace closes, so that the failures and zero counts
  // below come from the closing and not from missing names or indexes.
  ASSERT_EQ(handle_.addCustomAttribute<int>(L"c_int", 5), kOk);
  SmartPtr<Object> sub(new Object());
  ASSERT_EQ(handle_.addField(L"sub", handleOn(sub.get())), kOk);
  workspace_->onWorkspaceDestroyed();

  // Passes if the call fails and leaves 77 in place. This is stricter than on an open workspace,
  // where getAttributeIndex sets -1 for an unknown name.
  auto untouchedInt = [](auto call) {
    int v = 77;
    return call(v) != kOk && v == 77;
  };
  // The same for texts: on an open workspace getAttributeName sets a null String for a bad index,
  // but here "x" must survive.
  auto untouchedText = [](auto call) {
    String v(L"x");
    return call(v) != kOk && v == String(L"x");
  };
  // One check a line reads best as a table.
  // clang-format off
  const std::vector<Check> checks = {
      {"isValid", [](auto& h) { return !h.isValid(); }},
      {"get int by name", [&](auto& h) { return untouchedInt([&](int& v) { return h.getAttribute(L"c_int", v); }); }},
      {"get int by index", [&](auto& h) { return untouchedInt([&](int& v) { return h.getAttribute(kFirstCustomIndex, v); }); }},
      {"get text by name", [&](auto& h) { return untouchedText([&](String& v) { return h.getAttribute(L"c_int", v); }); }},
      {"get text by index", [&](auto& h) { return untouchedText([&](String& v) { return h.getAttribute(kFirstCustomIndex, v); }); }},
      {"set by name", [](auto& h) { return h.setAttribute(L"c_int", 1) != kOk; }},
      {"set by index", [](auto& h) { return h.setAttribute(kFirstCustomIndex, 1) != kOk; }},
      {"set text", [](auto& h) { return h.setAttribute(L"c_int", String(L"1")) != kOk; }},
      {"add", [](auto& h) { return h.addCustomAttribute(L"new", true) != kOk; }},
      {"remove", [](auto& h) { return h.rmCustomAttribute(L"c_int") != kOk; }},
      {"add field", [&](auto& h) { return h.addField(L"f", handleOn(sub.get())) != kOk; }},
      {"set field", [&](auto& h) { return h.setField(L"sub", YVAttrContainer()) != kOk && h.setField(0, YVAttrContainer()) != kOk; }},
      {"remove field", [](auto& h) { return h.rmField(L"sub") != kOk; }},
      {"get field", [](auto& h) { return !h.getField(L"sub").isValid() && !h.getField(0).isValid(); }},
      {"counts", [](auto& h) { return h.getNumFields() == 0 && h.getNumAttributes() == 0; }},
      {"index", [&](auto& h) { return untouchedInt([&](int& v) { return h.getAttributeIndex(L"c_int", v); }); }},
      {"name", [&](auto& h) { return untouchedText([&](String& v) { return h.getAttributeName(kFirstCustomIndex, v); }); }},
      {"type", [&](auto& h) { return untouchedText([&](String& v) { return h.getAttributeType(kFirstCustomIndex, v); }); }},
      {"type by name", [&](auto& h) { return untouchedText([&](String& v) { return h.getAttributeType(L"c_int", v); }); }},
      {"identity", [](auto& h) { return h.getName().isNull() && h.getTypeName() == String::EMPTY && !h.getTypeName().isNull(); }},
      {"kind", [](auto& h) { return !h.isKindOf(L"Object"); }},
      {"uuid", [](auto& h) { return h.getUuid().isNull() && h.assignUuid().isNull(); }},
  };
  // clang-format on
  expectAll(handle_, checks);
  // Reuses the table because callers should not see a difference between a closed workspace and a
  // missing container.
  YVAttrContainer invalid;  // a handle without container answers the same
  expectAll(invalid, checks);
  // Asked of the object itself, as the handle now answers 0: four class attributes and c_int, with
  // neither "new" added nor c_int removed.
  EXPECT_EQ(object_->getNumAttributes(), 5u) << "nothing changed";
}

}  // namespace
}  // namespace attrcontainertest
