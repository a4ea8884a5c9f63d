/*
 * Keeps, per manager, the set of commands that may run. Commands are known by address alone, and
 * one not in the set is refused. The managers also enter themselves in a process-wide list,
 * through which forgetCommand reaches all of them when a command goes away.
 */
#include "uzlib/restrictionmanager.h"

#include <algorithm>
#include <vector>

#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {

// Every live manager, for forgetCommand. The list's lock is taken before a manager's.
struct Managers {
  std::mutex lock;
  std::vector<RestrictionManager*> all;
};

Managers& managers() {
  static Managers* m = new Managers;  // outlives every manager and command, also at exit
  return *m;
}

}  // namespace

UZ_IMPLEMENT_CLASS(RestrictionManager, L"RestrictionManager", BaseNode, frameworkModule())

RestrictionManager::RestrictionManager() {
  Managers& m = managers();
  std::lock_guard<std::mutex> guard(m.lock);
  m.all.push_back(this);
}

// Waits for the list's lock, so a manager cannot vanish while forgetCommand is walking over it.
RestrictionManager::~RestrictionManager() {
  Managers& m = managers();
  std::lock_guard<std::mutex> guard(m.lock);
  m.all.erase(std::remove(m.all.begin(), m.all.end(), this), m.all.end());
}

bool RestrictionManager::grantPermission(const CommandInterf* command) {
  if (command == nullptr) return false;
  std::lock_guard<std::mutex> guard(lock_);
  if (refuseGrants_) return false;
  // A set, so granting twice is the same as once, and one denial withdraws it.
  granted_.insert(command);
  return true;
}

bool RestrictionManager::denyPermission(const CommandInterf* command) {
  if (command == nullptr) return false;
  std::lock_guard<std::mutex> guard(lock_);
  // Denying a command that was never granted changes nothing and still answers true.
  granted_.erase(command);
  return true;
}

bool RestrictionManager::isPermissionGranted(const CommandInterf* command, SmartPtr<const StateContext>) const {
  if (command == nullptr) return false;
  std::lock_guard<std::mutex> guard(lock_);
  return granted_.count(command) != 0;
}

void RestrictionManager::forgetCommand(const CommandInterf* command) {
  Managers& m = managers();
  std::lock_guard<std::mutex> guard(m.lock);
  for (RestrictionManager* manager : m.all) {
    // Taken inside the list's lock; code that holds a manager's lock must therefore not ask for
    // the list's.
    std::lock_guard<std::mutex> inner(manager->lock_);
    manager->granted_.erase(command);
  }
}

void RestrictionManager::setRefuseGrants(bool refuse) {
  std::lock_guard<std::mutex> guard(lock_);
  refuseGrants_ = refuse;
}

}  // namespace uZv7m5p1i3199t0
