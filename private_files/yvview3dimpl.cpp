#include "private_files/yvview3dimpl.h"

#include "core/module_globals.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVView3d::YVView3dImpl, L"YVView3d::YVView3dImpl", YVView::YVViewImpl, theModule())

YVView3d::YVView3dImpl::YVView3dImpl(uZ3d::Base3dViewer* viewer, ViewType type) : YVViewImpl(viewer, type) {}

YVView3d::YVView3dImpl::~YVView3dImpl() = default;

void YVView3d::YVView3dImpl::init(YVView3d* view) { YVViewImpl::init(view); }

}  // namespace YV_1_1
