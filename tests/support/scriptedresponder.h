#pragma once
// A user responder for tests: modal dialogs are driven by scripts registered per dialog
// template name (a queue of one-off scripts first, then a standing one), file choosers and
// popup menus answer from queues, and everything shown is recorded. Safe to inspect from
// the test thread while the UI thread answers.
#include <cwctype>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/userinteraction.h"
#include "platform/utf8.h"

namespace yvtest {

class ScriptedResponder : public yvplatform::UserResponder {
 public:
  using Script = std::function<void(CDialog&)>;
  struct Message {
    std::wstring text;
    UINT type;
    bool operator==(const Message&) const = default;
    friend void PrintTo(const Message& m, std::ostream* os) {
      *os << yvplatform::toUtf8(m.text) << " (type " << m.type << ")";
    }
  };

  static std::wstring key(const std::wstring& name) {
    std::wstring upper;
    for (wchar_t c : name) upper.push_back(static_cast<wchar_t>(std::towupper(c)));
    return upper;
  }

  // The next dialog of that template runs the script (once).
  void once(const std::wstring& name, Script script) {
    std::lock_guard<std::mutex> l(lock);
    scripts[key(name)].push_back(std::move(script));
  }
  // Dialogs of that template without a one-off script run this one.
  void always(const std::wstring& name, Script script) {
    std::lock_guard<std::mutex> l(lock);
    standing[key(name)] = std::move(script);
  }

  void runDialog(CDialog& dialog) override {
    Script script;
    {
      std::lock_guard<std::mutex> l(lock);
      const std::wstring name = key(dialog.templateName());
      dialogs.push_back(name);
      captions.push_back(dialog.GetWindowTextW());
      auto& queue = scripts[name];
      if (!queue.empty()) {
        script = std::move(queue.front());
        queue.pop_front();
      } else if (auto it = standing.find(name); it != standing.end()) {
        script = it->second;
      }
    }
    if (script) script(dialog);  // outside the lock: the script may open nested dialogs
  }

  int messageBox(const std::wstring& text, const std::wstring&, UINT type) override {
    std::lock_guard<std::mutex> l(lock);
    messages.push_back({text, type});
    return IDOK;
  }

  UINT chooseMenuItem(HMENU menu, CWnd*) override {
    std::lock_guard<std::mutex> l(lock);
    std::vector<std::wstring> shown;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) shown.push_back(GetMenuStringW(menu, i, MF_BYPOSITION));
    menus.push_back(shown);
    if (menuChoices.empty()) return 0;
    const UINT choice = menuChoices.front();
    menuChoices.pop_front();
    return choice;
  }

  std::optional<std::wstring> choosePath(const yvplatform::PathRequest& request) override {
    std::lock_guard<std::mutex> l(lock);
    pathRequests.push_back(request);
    if (paths.empty()) return std::nullopt;
    std::optional<std::wstring> path = paths.front();
    paths.pop_front();
    return path;
  }

  void beginProgress(const std::wstring& text) override {
    std::lock_guard<std::mutex> l(lock);
    progress.push_back(text);
  }

  bool openDocument(const std::wstring& target) override {
    std::lock_guard<std::mutex> l(lock);
    opened.push_back(target);
    return true;
  }

  template <class T>
  T read(const T& field) {
    std::lock_guard<std::mutex> l(lock);
    return field;
  }

  std::mutex lock;
  std::map<std::wstring, std::deque<Script>> scripts;
  std::map<std::wstring, Script> standing;
  std::deque<UINT> menuChoices;
  std::deque<std::optional<std::wstring>> paths;
  std::vector<std::wstring> dialogs;
  std::vector<std::wstring> captions;
  std::vector<Message> messages;
  std::vector<std::vector<std::wstring>> menus;
  std::vector<yvplatform::PathRequest> pathRequests;
  std::vector<std::wstring> progress;
  std::vector<std::wstring> opened;
};

// Registers the responder for a scope and puts back the one before.
class ScopedResponder {
 public:
  explicit ScopedResponder(std::shared_ptr<yvplatform::UserResponder> responder)
      : previous_(yvplatform::setUserResponder(std::move(responder))) {}
  ~ScopedResponder() { yvplatform::setUserResponder(previous_); }
  ScopedResponder(const ScopedResponder&) = delete;
  ScopedResponder& operator=(const ScopedResponder&) = delete;

 private:
  std::shared_ptr<yvplatform::UserResponder> previous_;
};

}  // namespace yvtest
