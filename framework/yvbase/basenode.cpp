/*
 * Supplies BaseNode's class descriptor, built on the first Class() call and then shared by each
 * later call, including those through getClassType().
 */
#include "yvbase/basenode.h"

#include "yvbase/module.h"
#include "yvbase/uzclass.h"

namespace YV_1_1 {

namespace {
struct BaseNodeClass final : uZClass {
  BaseNodeClass() : uZClass(L"BaseNode", nullptr, &frameworkModule(), ClassVersion{}) {}
};
}  // namespace

BaseNode::~BaseNode() = default;

const uZClass* BaseNode::Class() {
  static const BaseNodeClass descriptor;
  return &descriptor;
}

const uZClass* BaseNode::getClassType() const { return Class(); }

}  // namespace YV_1_1
