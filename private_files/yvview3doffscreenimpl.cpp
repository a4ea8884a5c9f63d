#include "private_files/yvview3doffscreenimpl.h"

#include "core/module_globals.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVView3dOffScreen::YVView3dOffScreenImpl, L"YVView3dOffScreen::YVView3dOffScreenImpl",
                   YVView3d::YVView3dImpl, theModule())

YVView3dOffScreen::YVView3dOffScreenImpl::YVView3dOffScreenImpl(uZ3d::Base3dViewer* viewer, ViewType type)
    : YVView3dImpl(viewer, type) {}

YVView3dOffScreen::YVView3dOffScreenImpl::~YVView3dOffScreenImpl() = default;

void YVView3dOffScreen::YVView3dOffScreenImpl::init(YVView3dOffScreen* view) { YVView3dImpl::init(view); }

}  // namespace YV_1_1
