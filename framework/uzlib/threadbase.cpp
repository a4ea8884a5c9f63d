/*
 * Registers the thread base class as a child of BaseNode.
 */
#include "uzlib/threadbase.h"

#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(ThreadBase, L"ThreadBase", BaseNode, frameworkModule())

ThreadBase::~ThreadBase() = default;

}  // namespace uZv7m5p1i3199t0
