/*
 * Builds what each attribute test starts from: a context, a workspace on it, an object with two
 * attributes of its own and a handle on that object. The order matters, because the handle is made
 * from the workspace and the object, and the entry points are looked up in the loaded library.
 */
#include "attrfixture.h"

#include "attributes/attr.h"

namespace attrcontainertest {

TestObject::TestObject() {
  declareAttributeAt(LabelToken, L"label", new uZ::Attr<String>(CreateNew, nullptr));
  declareAttributeAt(CountToken, L"count", new uZ::Attr<int>(CreateNew, nullptr));
}

uZ::Attr<int>* TestObject::count() { return dynamic_cast<uZ::Attr<int>*>(getAttribute(CountToken)); }

void AttrContainerTest::SetUp() {
  context_ = SmartPtr<ModelContext>(new ModelContext(L"attrcontainer"));
  workspace_ = SmartPtr<WorkspaceImpl>(new WorkspaceImpl(context_));
  object_ = SmartPtr<TestObject>(new TestObject());
  handle_ = handleOn(object_.get());
  std::string error;
  app_ = yvplatform::loadLibrary(yvtest::binDir() + "/libattrapp.so", &error);
  ASSERT_NE(app_, nullptr) << error;
  opsFn_ = appFunction<const void*(int)>("attrapp_ops");
  ASSERT_NE(opsFn_, nullptr);
}

// Also runs after a failed assertion in SetUp, when app_ may still be null. The handle is emptied
// while the library is still loaded.
void AttrContainerTest::TearDown() {
  handle_ = YVAttrContainer();
  if (app_) yvplatform::freeLibrary(app_);
}

}  // namespace attrcontainertest
