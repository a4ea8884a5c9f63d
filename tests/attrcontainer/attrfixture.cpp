#include "attrfixture.h"

#include "attributes/attr.h"

namespace attrcontainertest {

TestObject::TestObject() {
  declareAttribute(L"label", new uZ::Attr<String>(CreateNew, nullptr));
  declareAttribute(L"guarded", new uZ::Attr<String>(CreateNew, nullptr));
  declareAttribute(L"count", new uZ::Attr<int>(CreateNew, nullptr));
}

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

void AttrContainerTest::TearDown() {
  handle_ = YVAttrContainer();
  if (app_) yvplatform::freeLibrary(app_);
}

}  // namespace attrcontainertest
