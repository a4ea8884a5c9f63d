// Start-up work of the framework library, in one place and in a fixed order. The library
// stays loaded for the life of the process.
#include "uzlib/attrcontainer.h"
#include "uzlib/object.h"
#include "uzlib/pointset.h"
#include "yvbase/basenode.h"
#include "yvbase/module.h"
#include "yvbase/uzclass.h"
#include "yvvaluetypes.h"

namespace {

struct FrameworkStartup {
  FrameworkStartup() {
    YV_1_1::frameworkModule();
    YV_1_1::BaseNode::Class();
    YV_1_1::UnitNormalTable::build();
    // The classes the class factory makes by name (AttrContainer::createByClassName) are
    // found by their descriptors: these exist from the start.
    uZ::AttrContainer::Class();
    uZ::Object::Class();
    uZ::PtSetFolder::Class();
    uZ::PtSetObject::Class();
  }
};

const FrameworkStartup g_frameworkStartup;

}  // namespace
