#include "yvview3d.h"

#include "core/module_globals.h"
#include "private_files/yvview3dimpl.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVView3d, L"YVView3d", YVView, theModule())

YVView3d::YVView3d(const SmartPtr<YVView3dImpl>& impl)
    : YVView(SmartPtr<YVView::YVViewImpl>(impl.get())), impl3d_(impl) {}

YVView3d::~YVView3d() = default;

void YVView3d::init() {
  if (impl3d_) impl3d_->init(this);
}

}  // namespace YV_1_1
