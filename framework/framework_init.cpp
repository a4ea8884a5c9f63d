// Start-up work of the framework library, in one place and in a fixed order. The library
// stays loaded for the life of the process.
#include "uzlib/attrcontainer.h"
#include "uzlib/clipping.h"
#include "uzlib/object.h"
#include "uzlib/pointset.h"
#include "uzlib/progressbar.h"
#include "yvbase/basenode.h"
#include "yvbase/module.h"
#include "yvbase/uzclass.h"
#include "yvvaluetypes.h"

// The framework's static data, before the start-up below.
const std::set<uZ::ProgressBar::TaskToken> uZ::ProgressBar::NULL_TOKENS;

namespace {

struct FrameworkStartup {
  FrameworkStartup() {
    YV_1_1::frameworkModule();
    YV_1_1::BaseNode::Class();
    YV_1_1::UnitNormalTable::build();
    // The classes the class factory makes by name (AttrContainer::createByClassName) are
    // found by their descriptors: these exist from the start, so that a process opens a
    // workspace file holding any of them before it made one itself.
    uZ::AttrContainer::Class();
    uZ::Object::Class();
    uZ::PtSetFolder::Class();
    uZ::PtSetObject::Class();
    uZ::ClippingBox::Class();
  }
};

const FrameworkStartup g_frameworkStartup;

}  // namespace
