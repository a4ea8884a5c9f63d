#pragma once
// Commands of the framework: the command interface, the UI dispatchers with their
// process-wide registry (by name, and by command id through the bindings of
// CommandResolver), and the state context a command is asked and run in.
//
// The registry holds plain pointers: a dispatcher is in it from its construction to its
// destruction. getCommand and getCommands answer such pointers, valid while the
// dispatcher's owner keeps it. To run a command from any thread, use lockCommand: for a
// reference-counted dispatcher it holds a reference while the caller uses it, and finds
// nothing once the dispatcher's last reference is gone.
#include <cstdint>
#include <map>

#include "platform/export.h"
#include "uzlib/object.h"
#include "yvbase/basenode.h"
#include "yvbase/module.h"
#include "yvbase/string.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

// The context a command's state is asked in and the command runs in.
class UZ_API StateContext : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  StateContext();
  ~StateContext() override;
};

// What a command's execute answers.
using CommandResult = SmartPtr<Object>;

class UZ_API CommandInterf {
 public:
  enum Accessibility : int { AccessibilityHidden = 0, AccessibilityUser = 1 };
  enum NamingConvention : int { InternalName = 0, DisplayName = 1 };
  // A command's state: two words; a first word of Executable means it may run.
  struct State {
    std::uint32_t state = 0;
    std::uint32_t flags = 0;
  };
  static constexpr std::uint32_t Executable = 3;

  CommandInterf() = default;
  CommandInterf(const CommandInterf&) = delete;
  CommandInterf& operator=(const CommandInterf&) = delete;

  virtual const uZClass* getClassType() const = 0;
  virtual ~CommandInterf();
  virtual String getName() const = 0;
  virtual State getState(const StateContext& context) const = 0;
  virtual CommandResult execute(const StateContext& context) = 0;
  virtual CommandResult executeBlocking(const StateContext& context) = 0;
  virtual const Module* getModule() const = 0;
  virtual CommandInterf* getDispatchedCommand() = 0;
  virtual unsigned getID() const = 0;
  virtual String getName(NamingConvention convention) const = 0;
  virtual int getPriority(const Module& module) const = 0;
  virtual String getCommandInputDescription() const = 0;
};

// The framework's defaults of a command.
class UZ_API CommandInterfImpl : public CommandInterf {
  UZ_DECLARE_CLASS()
 public:
  CommandInterfImpl() = default;

  using CommandInterf::getName;
  // executeBlocking runs execute; the command dispatches itself; priority 0; no inputs.
  CommandResult executeBlocking(const StateContext& context) override;
  const Module* getModule() const override;
  CommandInterf* getDispatchedCommand() override;
  unsigned getID() const override;
  String getName(NamingConvention convention) const override;
  int getPriority(const Module& module) const override;
  String getCommandInputDescription() const override;
};

class UIDispatcher;

// A dispatcher found by lockCommand; while it lives, a counted dispatcher stays alive.
class UZ_API CommandRef {
 public:
  CommandRef() noexcept = default;
  CommandRef(CommandRef&& other) noexcept;
  CommandRef& operator=(CommandRef&& other) noexcept;
  CommandRef(const CommandRef&) = delete;
  CommandRef& operator=(const CommandRef&) = delete;
  ~CommandRef();

  UIDispatcher* get() const noexcept { return command_; }
  UIDispatcher* operator->() const noexcept { return command_; }
  explicit operator bool() const noexcept { return command_ != nullptr; }

 private:
  friend class UIDispatcher;
  CommandRef(UIDispatcher* command, const BaseNode* pinned) noexcept : command_(command), pinned_(pinned) {}
  UIDispatcher* command_ = nullptr;
  const BaseNode* pinned_ = nullptr;
};

class UZ_API UIDispatcher : public CommandInterfImpl {
 public:
  // Orders names by the address of their character data, as the registry copy does.
  struct ByCharacterData {
    bool operator()(const String& a, const String& b) const noexcept;
  };
  using CommandMap = std::map<String, UIDispatcher*, ByCharacterData>;

  // Owner: the dispatcher's owner keeps it alive (lockCommand answers it as it is).
  // Counted: it is a reference-counted object; lockCommand finds it only after
  // enableCountedLookup and holds a reference while it is used.
  enum class Lifetime { Owner, Counted };

  // Registers under the name, unless a dispatcher is registered under it already (then
  // this one stays out of the registry: isRegistered() is false).
  UIDispatcher(const String& name, const Module& module, Lifetime lifetime = Lifetime::Owner);
  ~UIDispatcher() override;

  String getName() const override;
  using CommandInterfImpl::getName;
  const Module* getModule() const override;
  // The command id bound to the name (CommandResolver), 0 while it has none.
  unsigned getID() const override;

  bool isRegistered() const noexcept { return registered_; }

  // The dispatcher registered under a name, or null.
  static UIDispatcher* getCommand(const String& name);
  // A copy of the whole registry.
  static CommandMap getCommands();
  // The dispatcher registered under the name / bound to the id, held for the caller
  // (empty when there is none, or when a counted one is going away).
  static CommandRef lockCommand(const String& name);
  static CommandRef lockCommand(unsigned id);

 protected:
  // For a counted dispatcher, at the end of its constructor: from now on lockCommand
  // finds it, holding a reference on `node` (its BaseNode).
  void enableCountedLookup(const BaseNode* node);
  // Leaves the registry (and every permission manager). A counted dispatcher calls it at
  // the start of its destructor, before its BaseNode part is destroyed; the base
  // destructor calls it again, which does nothing then.
  void retire();

 private:
  String name_;
  const Module* module_;
  Lifetime lifetime_;
  bool registered_ = false;
};

// Bindings of command names to command ids. Command ids are those of the host's main
// window: a toolbar button or a posted WM_COMMAND carries one, and the id leads back to the
// command through its binding. One id names one command, so the bindings of every module
// form one table.
class UZ_API CommandResolver {
 public:
  static CommandResolver& getInstance(const Module& module);

  // Binds the name to the id. The same binding again succeeds; an empty name, the id 0, a
  // name bound to another id or an id bound to another name is refused (false).
  bool registerBinding(String name, unsigned id);
  const Module* getModule() const noexcept { return module_; }

  // The id bound to a name (0: none), the name bound to an id (NIL: none).
  static unsigned idOf(const String& name);
  static String nameOf(unsigned id);

 private:
  explicit CommandResolver(const Module* module) : module_(module) {}
  const Module* module_;
};

}  // namespace uZv7m5p1i3199t0
