#pragma once
// A workspace (context and workspace impl) with an object in its model, handles on it, and
// the test app loaded with dlopen.
#include <gtest/gtest.h>

#include <string>

#include "attrapp.h"
#include "attributes/attr.h"
#include "platform/module.h"
#include "private_files/yvattrcontainerimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "testsupport.h"
#include "uzlib/allocmain.h"
#include "uzlib/modelcontext.h"
#include "uzlib/object.h"
#include "yvattrcontainer.h"

namespace attrcontainertest {

using namespace YV_1_1;
using uZ::AttrContainer;
using uZ::ModelContext;
using uZ::Object;
using WorkspaceImpl = YVWorkspace::YVWorkspaceImpl;
using Impl = YVAttrContainer::YVAttrContainerImpl;

// An object with the class attributes of every framework object (name, token 0; id, token 1,
// the text the guard withholds) and two of its own: "label" (String, token 2) and "count"
// (int, token 3). Custom attributes follow from index 4.
class TestObject : public Object {
 public:
  enum : unsigned { LabelToken = Object::FirstFreeToken, CountToken, NumClassAttributes };
  TestObject();
  // Null if the slot does not hold an int attribute.
  uZ::Attr<int>* count();
};
constexpr int kFirstCustomIndex = TestObject::NumClassAttributes;

class AttrContainerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A handle on a framework container of this workspace.
  YVAttrContainer handleOn(AttrContainer* container) const { return YVAttrContainer(Impl(container, workspace_)); }
  // The test app's typed members for the value type at that position of the list.
  template <class T>
  const attrapp::Ops<T>& ops(int position) const {
    return *static_cast<const attrapp::Ops<T>*>(opsFn_(position));
  }
  template <class F>
  F* appFunction(const char* name) const {
    return reinterpret_cast<F*>(yvplatform::getProcAddress(app_, name));
  }

  SmartPtr<ModelContext> context_;
  SmartPtr<WorkspaceImpl> workspace_;
  SmartPtr<TestObject> object_;
  YVAttrContainer handle_;
  HMODULE app_ = nullptr;
  attrapp::OpsFn opsFn_ = nullptr;
};

}  // namespace attrcontainertest
