#pragma once
// The framework's registry: the registered application objects, the main-loop thread, and
// the sinks of log lines and usage records. One per process (Models::list), created by
// whoever needs it first and never freed.
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/export.h"
#include "uzlib/appinterface.h"
#include "uzlib/lockedvalue.h"
#include "uzlib/mainloopthread.h"
#include "uzlib/modelcontext.h"
#include "yvbase/basenode.h"
#include "yvbase/string.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class UZ_API Models : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  // The singleton; null until someone creates it. Creation is not guarded: it happens
  // during start-up, before threads use it.
  static Models* list;
  // Creates the singleton the way every creator does (one pinned reference, init) when
  // it does not exist yet; returns it.
  static Models* instance();

  Models();
  Models(const Models&) = delete;
  Models& operator=(const Models&) = delete;
  ~Models() override;

  virtual void init(CreateType type = CreateNew, const BaseNode* source = nullptr);
  bool isInitialised() const;

  // Application objects. The main application is the one added with asMain, else the
  // first one added. Adding an application twice does nothing.
  void addApp(AppInterface* app, bool asMain);
  // False when the application was not registered.
  bool rmApp(AppInterface* app);
  AppInterface* getMainApp() const;
  std::vector<AppInterface*> registeredApps() const;

  // The framework's main-loop thread, started on first request; null when none is offered.
  SmartPtr<MainLoopThread> inqMainThreadAlternative();
  // Test hook: from now on offer this thread (null: offer none).
  void setMainThreadAlternative(SmartPtr<MainLoopThread> thread);
  // Test hook: back to a main-loop thread started on the next request. The current one
  // is stopped.
  void resetMainThreadAlternative();

  // Model contexts. Ids count up from 0; -1 (all bits set) selects the current context:
  // the one made current for the calling thread (ModelContext::HandleMakeCurrent), else
  // the one the application made current for everyone (setCurrentContext).
  static constexpr int CurrentContext = -1;
  // Registers a new context and answers its id, or -1. The flags and the thread id are
  // accepted for the call shape; the stand-in does not use them.
  int newContext(const String& name, bool flag1, bool flag2, DWORD threadId);
  // The context with that id (or the current one for -1); null when there is none.
  SmartPtr<ModelContext> context(int id) const;
  // Its id, or -1 when it is not registered.
  int theID(const ModelContext* context) const;
  // The registered context whose root object this is or was, or null.
  SmartPtr<ModelContext> theContext(const RootObject* root) const;
  // Unregisters a context (no longer current then); false for an unknown id.
  bool rmContext(int id);
  // Makes a registered context current for every thread without a handle of its own (-1:
  // none); false for an unknown id.
  bool setCurrentContext(int id);
  std::vector<SmartPtr<ModelContext>> contexts() const;

  // A log line: text, level, source file, line and function (either may be null / 0).
  struct LogLine {
    String text;
    int level = 0;
    std::string sourceFile;
    int line = 0;
    std::string function;
  };
  // The level of the system's informational lines (hand-offs, waits given up, app code
  // that threw).
  static constexpr int kLogLevelInfo = 8;
  // The framework's default image extensions (without the point).
  static constexpr const wchar_t* defJPGExtension = L"jpg";
  static constexpr const wchar_t* defBMPExtension = L"bmp";
  static constexpr const wchar_t* defPNGExtension = L"png";
  using LogSink = std::function<void(const LogLine&)>;
  using UsageSink = std::function<void(const std::string& name, const std::map<std::string, std::string>& fields)>;

  void appendLogMsgExt(const String& text, int level, const char* sourceFile, int line, const char* function);
  void logCustomizedMsgOnline(std::string name, std::map<std::string, std::string> fields);

  // Where log lines and usage records go (the host writes them to files, tests keep them
  // in memory). Without a sink they are dropped. Sinks are called without a lock held.
  void setLogSink(LogSink sink);
  void setUsageSink(UsageSink sink);

 private:
  mutable std::mutex lock_;
  bool initialised_ = false;
  std::vector<SmartPtr<AppInterface>> apps_;  // the main application first
  SmartPtr<MainLoopThread> mainLoop_;
  bool mainLoopFixed_ = false;
  std::map<int, SmartPtr<ModelContext>> contexts_;
  int nextContextId_ = 0;
  SmartPtr<ModelContext> currentContext_;
  LockedValue<LogSink> logSink_;
  LockedValue<UsageSink> usageSink_;
};

// A model context registered for as long as the holder lives: a command's, a test's or a
// tool's own model beside the application's. get() is null when none could be made.
class OwnContext {
 public:
  explicit OwnContext(const String& name = String(L"own"))
      : id_(Models::instance()->newContext(name, true, false, 0)), context_(Models::instance()->context(id_)) {}
  ~OwnContext() { Models::instance()->rmContext(id_); }
  OwnContext(const OwnContext&) = delete;
  OwnContext& operator=(const OwnContext&) = delete;
  ModelContext& operator*() const { return *context_; }
  ModelContext* operator->() const { return context_.get(); }
  const SmartPtr<ModelContext>& get() const { return context_; }
  int id() const { return id_; }

 private:
  int id_;
  SmartPtr<ModelContext> context_;
};

}  // namespace uZv7m5p1i3199t0
