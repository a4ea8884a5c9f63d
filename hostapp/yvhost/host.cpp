#include "host.h"

#include <cstdio>
#include <exception>

#include "files.h"
#include "hosterror.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "terminal.h"
#include "uzbase/apppaths.h"
#include "uzbase/mainthreadid.h"
#include "uzlib/allocmain.h"
#include "uzlib/baseviewer.h"
#include "uzlib/delayedoperations.h"
#include "uzlib/models.h"
#include "uzlib/restrictionmanager.h"

namespace yvhost {
namespace {

constexpr char kInterfacesLibrary[] = "libyvinterfaces.so.1";
constexpr char kAppsLibrary[] = "libyvhostapps.so";

uZ::StringSetAttr* activeSet(uZ::Installations& installations) {
  SmartPtr<uZ::AttrContainer> record;
  if (installations.getCurrentInstallation(record) != 0 || !record) return nullptr;
  return static_cast<uZ::InstallationRecord*>(record.get())->appSet(uZ::InstallationRecord::ActiveAppsToken);
}

}  // namespace

Host::Host(Terminal& terminal) : terminal_(terminal) {}

void Host::start(const std::string& home) {
  home_ = std::make_unique<HomeFolder>(home);
  log_ = std::make_unique<HostLog>(home_->logFile());
  log_->start();
  // The app manager finds Apps/ and the installer beside the host executable.
  uZ::setApplicationFilePath(String::fromUTF8(home_->hostExecutable()));
  startUiThread();
  registerApplication();
  loadInterfaces();
  startApps();
}

void Host::startUiThread() {
  ui_ = SmartPtr<uZ::MainLoopThread>(new uZ::MainLoopThread());
  if (!ui_->start()) throw HostError("cannot start the UI thread.");
  uZ::MainThreadIdContainer::mainThreadID.store(ui_->getThreadID());
}

void Host::registerApplication() {
  app_ = SmartPtr<HostApplication>(new HostApplication());
  app_->setDelayedOperations(SmartPtr<uZ::DelayedAppInterfaceOperations>(new uZ::DelayedAppInterfaceOperations(ui_)));
  app_->setRestrictionManager(SmartPtr<uZ::RestrictionManager>(new uZ::RestrictionManager()));
  installations_ = SmartPtr<uZ::Installations>(new uZ::Installations());
  savedActive_ = home_->readActiveApps();
  setActiveApps(savedActive_);
  app_->setInstallations(SmartPtr<uZ::AttrContainer>(installations_.get()));
  app_->init();
  uZ::Models::instance()->addApp(app_.get(), true);
  registered_ = true;
  // The main window and the UI thread's thread object: posted commands and app toolbars
  // need them.
  onUi([this] {
    frame_ = std::make_unique<uZ::MainFrame>();
    if (!frame_->CreateMainWindow()) throw HostError("cannot make the main window.");
    uZ::setSafeMainWnd(frame_.get());
    winApp_.m_nThreadID = yvplatform::GetCurrentThreadId();
    winApp_.m_pMainWnd = frame_.get();
    AfxSetThread(&winApp_);
  });
  AfxGetAppModuleState()->m_pCurrentWinApp = &winApp_;
}

void Host::loadInterfaces() {
  const std::string folder = yvplatform::executableDirectory() + "/";
  std::string error;
  // After the application object: the library finds a host and stays passive.
  interfaces_ = yvplatform::loadLibrary(folder + kInterfacesLibrary, &error);
  if (!interfaces_) throw HostError("cannot load the interfaces library " + folder + kInterfacesLibrary + ": " + error);
  appsLibrary_ = yvplatform::loadLibrary(folder + kAppsLibrary, &error);
  if (!appsLibrary_) throw HostError("cannot load " + folder + kAppsLibrary + ": " + error);
  auto* create = reinterpret_cast<CreateAppsDriver*>(yvplatform::getProcAddress(appsLibrary_, kCreateAppsDriver));
  if (!create) throw HostError(folder + kAppsLibrary + " has no entry point " + kCreateAppsDriver + ".");
  apps_.reset(create(terminal_));
  app_->setApps(apps_.get());
}

void Host::startApps() {
  onUi([this] { apps_->start(); });
  saveActiveApps();
}

Host::~Host() {
  try {
    takeDown();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "yvhost: taking the host down failed: %s.\n", e.what());
  } catch (...) {
    std::fputs("yvhost: taking the host down failed.\n", stderr);
  }
}

void Host::takeDown() {
  if (apps_) {
    try {
      onUi([this] {
        // As a host that ends: its windows close (views an app opened and left open), then
        // the workspace, then the apps stop.
        for (const SmartPtr<uZ::BaseViewer>& viewer : uZ::BaseViewer::getViewerList()) viewer->closeWindow();
        app_->closeWorkspace();
        apps_->stop();
      });
      saveActiveApps();
    } catch (const HostError& e) {  // the rest comes down all the same
      terminal_.error(e.what());
    }
    app_->setApps(nullptr);
    apps_.reset();
  }
  if (appsLibrary_) yvplatform::freeLibrary(appsLibrary_);
  if (interfaces_) yvplatform::freeLibrary(interfaces_);
  if (frame_) {
    onUi([this] {
      AfxSetThread(nullptr);
      uZ::setSafeMainWnd(nullptr);
      frame_.reset();
    });
  }
  AfxGetAppModuleState()->m_pCurrentWinApp = nullptr;
  if (registered_) uZ::Models::instance()->rmApp(app_.get());
  if (app_) {
    app_->setInstallations(nullptr);
    app_->setRestrictionManager(nullptr);
    app_->setDelayedOperations(nullptr);
  }
  if (ui_) ui_->stop();
  if (log_) log_->stop();
  uZ::setApplicationFilePath(String());
}

void Host::onUi(const std::function<void()>& work) {
  std::exception_ptr thrown;
  const bool ran = app_->onUi([&] {
    try {
      work();
    } catch (...) {
      thrown = std::current_exception();
    }
  });
  if (thrown) std::rethrow_exception(thrown);
  if (!ran) throw HostError("the UI thread does not run.");
}

void Host::openWorkspace(const std::string& path) {
  if (!yvplatform::pathExists(path)) throw HostError("cannot open the workspace " + path + ": no such file.");
  // Apps see the workspace's path: a full one, whatever folder the host runs in.
  const int code = app_->openDocumentFile(String::fromUTF8(absolutePath(path)).c_str());
  if (code != 0) throw HostError("cannot open the workspace " + path + ": " + app_->lastOpenError() + ".");
}

std::set<std::string> Host::activeApps() const {
  std::set<std::string> names;
  uZ::AllocMain lock(true, uZ::Models::instance()->context(uZ::Models::CurrentContext));
  if (uZ::StringSetAttr* set = activeSet(*installations_))
    for (const String& name : set->valueHolder()) names.insert(name.stringUTF8());
  return names;
}

void Host::setActiveApps(const std::set<std::string>& names) {
  if (uZ::StringSetAttr* set = activeSet(*installations_))
    for (const std::string& name : names) set->valueHolder().insert(String::fromUTF8(name));
}

void Host::saveActiveApps() {
  const std::set<std::string> now = activeApps();
  if (now == savedActive_) return;
  savedActive_ = now;  // tried once: a write that fails is told once, not again at the end
  home_->writeActiveApps(now);
}

}  // namespace yvhost
