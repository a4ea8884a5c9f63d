#pragma once
// The host for the task tests: HostTest's host application with a permission manager, the
// main window (made on the UI thread, the UI thread's MFC thread object and application
// object, the framework's main window), captured usage records, and the test app loaded
// with dlopen and started on the UI thread.
#include <map>
#include <memory>
#include <string>

#include "hostfixture.h"
#include "testsupport.h"
#include "platform/mfc.h"
#include "platform/module.h"
#include "uzlib/mainframe.h"
#include "uzlib/restrictionmanager.h"

namespace hosttest {

struct UsageRecord {
  std::string message;
  std::map<std::string, std::string> fields;
};

class TaskHostTest : public HostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the work on the UI thread and waits for it.
  void onUi(const std::function<void()>& work);
  // Loads the test app and calls its yvAppStartup on the UI thread (as the app manager
  // does); false when that fails.
  bool startApp();
  // yvAppShutdown, deinit, the wait for events in flight, and the library closed.
  void stopApp();
  template <class F>
  F* appFunction(const char* name) {
    return reinterpret_cast<F*>(yvplatform::getProcAddress(app_, name));
  }
  std::vector<UsageRecord> usage();
  // Lets the UI thread run everything queued so far (posted commands included).
  void drainUi();

  SmartPtr<uZ::RestrictionManager> permissions_;
  std::unique_ptr<uZ::MainFrame> frame_;
  CWinApp winApp_;
  HMODULE app_ = nullptr;
  const Module* appModule_ = nullptr;
  std::mutex usageLock_;
  std::vector<UsageRecord> usage_;
};

}  // namespace hosttest
