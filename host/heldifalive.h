#pragma once
// A counted reference on a node found by a plain pointer, unless it is unheld or dying.
#include "yvbase/basenode.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

template <class T>
SmartPtr<T> heldIfAlive(T* node) {
  SmartPtr<T> held;
  if (BaseNode::tryAddReference(node)) held.swap(node);  // takes over the reference just added
  return held;
}

}  // namespace YV_1_1
