// Start-up and shut-down of the interfaces library.
//
// Every static initialiser of the library lives in this file and runs in the fixed order
// below; the file ends with the module-entry object, whose constructor runs process attach
// and whose destructor runs process detach. No other file of the library may have a
// namespace-scope dynamic initialiser (a test checks the object files): statics elsewhere
// are function-local and are forced here, in their step, so that they exist before attach
// and are destroyed after detach, in reverse order of creation.
#include <atomic>
#include <new>

#include "apps/applistbox.h"
#include "apps/appmanager.h"
#include "apps/appmanifest.h"
#include "apps/apppackage.h"
#include "apps/apppackage_1_1.h"
#include "apps/dlgmanageapps.h"
#include "apps/dlgpackageapp.h"
#include "apps/dlgqueryappaction.h"
#include "attrcontainer/typenamealiases.h"
#include "core/interfacesapp.h"
#include "core/module_globals.h"
#include "host/taskmanagereventpropagator.h"
#include "host/yvtaskadapter.h"
#include "platform/export.h"
#include "platform/mfc.h"
#include "platform/module.h"
#include "platform/win32types.h"
#include "private_files/yvapphostimpl.h"
#include "private_files/yvcameraimpl.h"
#include "private_files/yvcollectioniterators.h"
#include "private_files/yvgriditerators.h"
#include "private_files/yvview3dimpl.h"
#include "private_files/yvview3doffscreenimpl.h"
#include "private_files/yvviewimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzlib/models.h"
#include "views/pointloaderoverride.h"
#include "views/viewwork.h"
#include "yvapphosteventlistener.h"
#include "yvkeyevent.h"
#include "yvmouseevent.h"
#include "yvmousewheelevent.h"
#include "yvoverlay3d.h"
#include "yvpointaccess.h"
#include "yvpointcloud.h"
#include "yvpointselection.h"
#include "yvrenderable3d.h"
#include "yvscan.h"
#include "yvscenenode3d.h"
#include "yvtask.h"
#include "yvtaskevent.h"
#include "yvvaluetypes.h"
#include "yvvieweventlistener.h"
#include "yvworkspaceeventlistener.h"

namespace YV_1_1 {

Module& theModule() {
  static Module module;
  return module;
}

uZ::Models* theModels() { return uZ::Models::instance(); }

uZ::AppInterface* theMainApp() { return theModels()->getMainApp(); }

}  // namespace YV_1_1

namespace {

using uZ::CDorvu_InterfacesApp;

// Module-level state; all constant-initialised.
AFX_EXTENSION_MODULE s_extensionModule;
CDorvu_InterfacesApp* s_app = nullptr;
HINSTANCE s_instance = nullptr;
// 1 after a successful attach, 0 after a refused one; yvModuleAttachStatus() reports it.
constinit std::atomic<int> s_attachStatus{1};

// ---- The static initialisers, steps 1 to 9, in load order ----

void step1_appPackageClass() {
  // The API-1.1 package creator, then the factory (function-local statics: the factory,
  // made second, is destroyed first and never calls the creator while it goes).
  uZ::packageCreatorApi_1_1();
  uZ::AppPackageFactory::getInstance();
}

void step2_appPackageCreator() {
  uZ::AppPackageFactory::getInstance().registerPackageCreator(uZ::VersionNum(1, 1, 0, 0, 0),
                                                              uZ::packageCreatorApi_1_1());
  uZ::AppPackage_1_1::Class();
}

void step3_runtimeStatics() {
  // MFC runtime statics. The extension-module record and the application pointer above
  // are constant-initialised; the MFC stand-in keeps its own state in the platform
  // library. Nothing to build here.
}

void step4_unitNormalTable() {
  // Already filled when the framework library loaded; the call then does nothing.
  YV_1_1::UnitNormalTable::build();
}

void step5_typeNameAliases() {
  // The type-name alias registry: its two maps, then its critical section with spin
  // count 4000, and the built-in pair.
  YV_1_1::theTypeNameAliases();
}

void step6_classDescriptors() {
  // The run-time class descriptors, by calling each Class() in this order (classes that
  // do not exist yet are named in comments where their call goes):
  YV_1_1::YVAppHost::Class();
  YV_1_1::YVAppHost::YVAppHostImpl::Class();
  // (SmartPtr<AttrContainer>::NIL: constant-initialised and constantly destroyed, no
  //  clean-up to register.)
  YV_1_1::YVEventDispatcher::Class();
  YV_1_1::YVEventDispatcher::YVEventDispatcherImpl::Class();
  // YVPointCloud
  YV_1_1::YVPointAccess::Class();
  YV_1_1::YVPointCloud::Class();
  YV_1_1::YVPointSelection::Class();
  YV_1_1::YVPointIterator::Class();
  YV_1_1::YVScanIterator::Class();
  YV_1_1::YVBlockSelectionIterator::Class();
  YV_1_1::YVPointCloudIterator::Class();
  YV_1_1::YVSpatialSelectionIterator::Class();
  YV_1_1::YVScan::Class();
  // YVScan
  YV_1_1::YVView::Class();
  YV_1_1::YVView3d::Class();
  YV_1_1::YVView3d::YVView3dImpl::Class();
  YV_1_1::YVView3dOffScreen::Class();
  YV_1_1::YVView3dOffScreen::YVView3dOffScreenImpl::Class();
  YV_1_1::YVView::YVViewImpl::Class();
  YV_1_1::YVWorkspace::Class();
  YV_1_1::YVWorkspace::YVWorkspaceImpl::Class();
  YV_1_1::TaskManagerEventPropagator::Class();
  YV_1_1::YVEvent::Class();
  YV_1_1::YVKeyEvent::Class();
  YV_1_1::YVMouseEvent::Class();
  YV_1_1::YVMouseWheelEvent::Class();
  YV_1_1::YVTaskEvent::Class();
  YV_1_1::YVViewEvent::Class();
  YV_1_1::YVWorkspaceEvent::Class();
  YV_1_1::YVAppHostEventListener::Class();
  YV_1_1::YVEventListener::Class();
  YV_1_1::YVViewEventListener::Class();
  YV_1_1::YVWorkspaceEventListener::Class();
  YV_1_1::YVCamera::Class();
  YV_1_1::YVCamera::YVCameraImpl::Class();
  YV_1_1::YVOverlay3D::Class();
  YV_1_1::YVRenderable3D::Class();
  YV_1_1::YVSceneNode3D::Class();
  // The views' gate of pending work (not a descriptor, but a static of views/).
  YV_1_1::pendingViewWork();
  YV_1_1::scopedPointLoaderOverride();
  YV_1_1::YVTask::Class();
  YV_1_1::YVTaskAdapter::Class();
}

void step7_taskAdapterInputTable() {
  // The task adapter's input table: only its end entry (a zero and two empty strings);
  // and the key table of its input names, which nothing fills.
  YV_1_1::YVTaskAdapter::inputTable();
  YV_1_1::YVTaskAdapter::inputKeys();
}

void step8_iteratorClasses() {
  // The descriptors of YVBlockSelectionIterator, YVPointCloudIterator, YVPointIterator,
  // YVScanIterator and YVSpatialSelectionIterator (workspace/).
}

void step9_appManagerStatics() {
  // The app manager's classes and statics: its list-box item class, AppManager and its
  // singleton pointer, the AppManifest key table, the package classes, the package
  // file-name constants ("qpk", "AppManifest.xml", "AppIcon.ico") and the dialog
  // classes (apps/).
  uZ::AppManifest::Class();
  uZ::AppManifest::keyTable();
  uZ::AppPackage::Class();
  uZ::AppPackage::getAppFileExtension();
  uZ::AppPackage::getManifestFileName();
  uZ::AppPackage::getIconFileName();
  uZ::AppManager::Class();
  uZ::AppListBoxItem::Class();
  uZ::DlgManageApps::Class();
  uZ::DlgPackageApp::Class();
  uZ::DlgQueryAppAction::Class();
}

struct StaticInitialisers {
  StaticInitialisers() {
    // The Module comes first (every descriptor registers with it, and it must be destroyed
    // after all of them); the first descriptor would create it, this keeps it first
    // whatever the steps hold.
    YV_1_1::theModule();
    step1_appPackageClass();
    step2_appPackageCreator();
    step3_runtimeStatics();
    step4_unitNormalTable();
    step5_typeNameAliases();
    step6_classDescriptors();
    step7_taskAdapterInputTable();
    step8_iteratorClasses();
    step9_appManagerStatics();
  }
};

BOOL processAttach(HINSTANCE instance) {
  if (s_app != nullptr) return FALSE;  // attached already
  s_extensionModule = AFX_EXTENSION_MODULE{};
  if (!AfxInitExtensionModule(s_extensionModule, instance)) return FALSE;
  s_app = new (std::nothrow) CDorvu_InterfacesApp(s_extensionModule);
  if (s_app == nullptr) return FALSE;
  if (!YV_1_1::theModule().internalInit(instance)) return FALSE;
  s_app->onInit();
  return TRUE;
}

BOOL processDetach() {
  // After a refused attach the object may be missing, or exist without onInit having run.
  if (s_app != nullptr) {
    s_app->onExit();
    delete s_app;
  }
  s_app = nullptr;
  AfxTermExtensionModule(s_extensionModule, FALSE);
  YV_1_1::theModule().internalTerm();
  return TRUE;
}

}  // namespace

// The module's entry point: process attach after the static initialisers, process detach
// before the static destructors. Exported so that tests can run the steps directly.
extern "C" YV_API BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  try {
    switch (reason) {
      case DLL_PROCESS_ATTACH:
        return processAttach(instance);
      case DLL_PROCESS_DETACH:
        return processDetach();
      default:
        return TRUE;
    }
  } catch (...) {
    return FALSE;  // nothing leaves the entry point
  }
}

// 0 when the loader's attach was refused; the loader then closes the library again.
extern "C" YV_API int yvModuleAttachStatus() { return s_attachStatus.load(std::memory_order_acquire); }

namespace {

struct ModuleEntry {
  ModuleEntry() {
    s_instance = yvplatform::thisModuleHandle();
    s_attachStatus.store(DllMain(s_instance, DLL_PROCESS_ATTACH, nullptr) ? 1 : 0, std::memory_order_release);
  }
  ~ModuleEntry() { DllMain(s_instance, DLL_PROCESS_DETACH, nullptr); }
};

// In this order: the static initialisers, then the module entry (last in the file).
const StaticInitialisers s_staticInitialisers;
const ModuleEntry s_moduleEntry;

}  // namespace
