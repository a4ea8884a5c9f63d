/*
 * Lets nodes watch each other: a subject keeps two priority-ordered lists, one asked before a
 * change and one told after it, and each observer keeps plain pointers back to its subjects. Both
 * sides must be updated together, since neither owns the other; the destructor uses them to leave
 * its subjects and to tell its observers. A refusal in the asking round stays on the subject as a
 * notify info, to be looked up and later cleared. The default stream reading skips the content of
 * one unknown keyword.
 */
#include "uzlib/observer.h"

#include <algorithm>
#include <istream>
#include <string>

#include "uzlib/modelstream.h"
#include "uzlib/notifyinfos.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(Observer, L"Observer", BaseNode, frameworkModule())
UZ_IMPLEMENT_CLASS(InfoFailed, L"InfoFailed", ObserverInfo, frameworkModule())
UZ_IMPLEMENT_CLASS(NewValueInfoBase, L"NewValueInfo", ObserverInfo, frameworkModule())

InfoFailed::InfoFailed() = default;
InfoFailed::~InfoFailed() = default;
NewValueInfoBase::NewValueInfoBase() = default;
NewValueInfoBase::~NewValueInfoBase() = default;

// ---------------------------------------------------------------------------------------
// ObserverList

bool ObserverList::contains(const Observer* observer) const noexcept {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.observer == observer; });
}

// Keeps the list in falling priority, equal ones in order of arrival: into 5, 3, 3 a new 4 goes
// before the first 3 and a new 3 goes last. An observer already listed keeps its old priority.
bool ObserverList::insert(Observer* observer, short priority) {
  if (contains(observer)) return false;
  auto pos = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.priority < priority; });
  entries_.insert(pos, Entry{observer, priority});
  return true;
}

bool ObserverList::remove(const Observer* observer) noexcept {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.observer == observer; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

// ---------------------------------------------------------------------------------------
// Observer

Observer::Observer(CreateType, const Observer*) {}

Observer::~Observer() {
  // Leave the lists of the subjects we observe.
  const std::vector<Observer*> subjects = std::move(subjects_);
  for (Observer* s : subjects) s->detachObserver(this);
  // Tell our observers that we are gone.
  if (params_) {
    std::vector<Observer*> observers;
    for (const auto& e : params_->toChange.entries()) observers.push_back(e.observer);
    for (const auto& e : params_->changed.entries())
      if (std::find(observers.begin(), observers.end(), e.observer) == observers.end()) observers.push_back(e.observer);
    // The lists go before anyone is told: an observer that calls rmObserver on this node from
    // informDelete then finds none and gets false.
    delete params_;
    params_ = nullptr;
    for (Observer* o : observers) o->informDelete(this);
  }
}

int Observer::copyFrom(const Observer*) { return 0; }
void Observer::updateObservers(ObserverRelationTable*) {}

void Observer::notifyToChangeObservers(Observer* other) {
  if (params_) notifySequence(other, params_->toChange, NotifyKind::ToChange);
}

void Observer::notifyChangedObservers(Observer* other) {
  if (params_) notifySequence(other, params_->changed, NotifyKind::Changed);
}

Action::ExecReturn Observer::changedNotify(Observer*, Observer*) { return Action::EXEC_OK; }
Action::ExecReturn Observer::toChangeNotify(Observer*, Observer*) { return Action::EXEC_OK; }
const Observer* Observer::inqObserver(const String&) const { return nullptr; }
String Observer::getName() { return String::NIL; }
String Observer::inqDisplayPath() { return getName(); }
String Observer::inqObjPath() { return getName(); }
bool Observer::isPartOfMainTree() const { return false; }

namespace {

// Skips the content of a keyword this node does not know: the rest of its line, and when
// that line opens a block ("{" last), every line up to the one that closes it.
void skipKeywordContent(std::istream& is) {
  std::streambuf* sb = is.rdbuf();
  if (!sb || !is.good()) return;
  int depth = 0;
  for (;;) {
    std::string line;
    for (;;) {
      const int c = sb->sbumpc();
      if (c == std::char_traits<char>::eof()) {
        is.setstate(std::ios_base::eofbit);
        return;
      }
      if (c == '\n') break;
      line.push_back(static_cast<char>(c));
    }
    const auto last = line.find_last_not_of(" \t\r");
    const auto first = line.find_first_not_of(" \t\r");
    // A brace opens a block when it is last on the line and closes one only when it stands alone.
    // For the lines "{", "x {", "}", "}" depth goes 1, 2, 1, 0 and the skipping ends; a plain
    // first line leaves 0 and ends it at once.
    if (last != std::string::npos && line[last] == '{') {
      ++depth;
    } else if (first != std::string::npos && first == last && line[first] == '}') {
      --depth;
    }
    if (depth <= 0) return;
  }
}

}  // namespace

int Observer::readFrom(std::istream& is, ReadContextBase*) {
  skipKeywordContent(is);
  return kStreamUnknownKeyword;
}

int Observer::writeTo(std::ostream&, WriteContextBase*) { return 0; }

// Drops the pointer to a subject being destroyed; otherwise this node's destructor would call
// detachObserver on a dead object.
void Observer::informDelete(Observer* deleted) {
  subjects_.erase(std::remove(subjects_.begin(), subjects_.end(), deleted), subjects_.end());
}

Observer* Observer::lookupObject() { return this; }

ParamsEx& Observer::params() {
  if (!params_) params_ = new ParamsEx;
  return *params_;
}

bool Observer::addObserver(Observer* observer, short priority, unsigned flags, bool changed) {
  if (!observer || observer == this) return false;
  bool added = false;
  if (flags & ObserveToChange) {
    ParamsEx& p = params();
    p.flags |= ParamsEx::ToChangeEnabled;
    added = p.toChange.insert(observer, priority) || added;
  }
  if (changed) added = params().changed.insert(observer, priority) || added;
  // One back pointer serves both lists: an observer that is already on one list and now joins the
  // other is not entered in subjects_ again.
  if (added && std::find(observer->subjects_.begin(), observer->subjects_.end(), this) == observer->subjects_.end())
    observer->subjects_.push_back(this);
  return added;
}

bool Observer::detachObserver(const Observer* observer) noexcept {
  if (!params_) return false;
  // Both removals must run; joined directly by ||, a hit in the first list would skip the second.
  const bool a = params_->toChange.remove(observer);
  const bool b = params_->changed.remove(observer);
  return a || b;
}

bool Observer::rmObserver(Observer* observer) {
  if (!observer) return false;
  const bool removed = detachObserver(observer);
  auto& s = observer->subjects_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  return removed;
}

void Observer::notifySequence(Observer* other, const ObserverList& list, NotifyKind kind) {
  // The hooks may change the list (or this node's lists); work on a copy and skip an
  // observer that has left the list meanwhile.
  const std::vector<ObserverList::Entry> entries = list.entries();
  for (const auto& e : entries) {
    if (!params_) return;
    const ObserverList& now = kind == NotifyKind::ToChange ? params_->toChange : params_->changed;
    if (!now.contains(e.observer)) continue;
    if (kind == NotifyKind::Changed) {
      e.observer->changedNotify(this, other);
      continue;
    }
    if (e.observer->toChangeNotify(this, other) == Action::EXEC_FAILED) {
      // The first refusal ends the round, so observers further down the list are not asked. One
      // InfoFailed is enough, and one still there from an earlier round is kept.
      if (!findNotifyInfo<InfoFailed>()) addNotifyInfo(SmartPtr<ObserverInfo>(new InfoFailed));
      return;
    }
  }
}

bool Observer::addNotifyInfo(const SmartPtr<ObserverInfo>& info) {
  if (!info) return false;
  infos_.push_back(info);
  return true;
}

const SmartPtr<ObserverInfo>& Observer::lookupNotifyInfo(const uZClass* cls) const noexcept {
  if (cls) {
    // Searched from the back, so the newest matching info wins. The result refers into infos_ and
    // is good only until the list changes; copy the SmartPtr to keep the info.
    for (auto it = infos_.rbegin(); it != infos_.rend(); ++it)
      if ((*it)->getClassType()->isDerivedFrom(cls)) return *it;
  }
  return SmartPtr<ObserverInfo>::NIL;
}

bool Observer::removeNotifyInfo(const ObserverInfo* info, bool all) {
  if (!info) return false;
  // Released after the list is consistent again: an info's destructor may run code.
  std::vector<SmartPtr<ObserverInfo>> gone;
  // Runs backwards, so without all only the newest entry goes: from A, B, A the last A. erase
  // returns the position after the removed entry, and the next step back lands on the one before
  // it.
  for (auto it = infos_.end(); it != infos_.begin();) {
    --it;
    if (it->get() == info) {
      gone.push_back(std::move(*it));
      it = infos_.erase(it);
      if (!all) break;
    }
  }
  return !gone.empty();
}

int Observer::removeNotifyInfos(bool all) {
  std::vector<SmartPtr<ObserverInfo>> gone;
  // Until the assignment below, infos_ holds moved-from pointers, so the removed infos are kept
  // alive in gone and released only on return.
  std::vector<SmartPtr<ObserverInfo>> kept;
  for (auto& info : infos_) {
    const uZClass* c = info->getClassType();
    // Without all, only proposals and refusals go; other infos stay, in their order.
    if (all || c->isDerivedFrom(NewValueInfoBase::Class()) || c->isDerivedFrom(InfoFailed::Class()))
      gone.push_back(std::move(info));
    else
      kept.push_back(std::move(info));
  }
  infos_ = std::move(kept);
  return static_cast<int>(gone.size());
}

}  // namespace uZv7m5p1i3199t0
