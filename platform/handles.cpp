#include "platform/handles.h"

#include <mutex>
#include <unordered_map>

namespace yvplatform {
namespace {

// The low bits of a handle carry its kind, so a handle of one kind never resolves as one
// of another; the rest is a serial number that only grows.
constexpr unsigned KindBits = 4;

struct Table {
  std::mutex lock;
  std::uintptr_t nextSerial = 1;
  std::unordered_map<std::uintptr_t, HandleTable::Entry> entries;
  std::size_t counts[8] = {};
};

Table& table() {
  static Table* t = new Table;  // never destroyed: handles may be released during exit
  return *t;
}

std::uintptr_t kindBits(HandleKind kind) { return static_cast<std::uintptr_t>(kind); }

}  // namespace

std::uintptr_t HandleTable::add(HandleKind kind, void* object, std::shared_ptr<const void> keep, DWORD owner) {
  if (object == nullptr) return 0;
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  const std::uintptr_t handle = (t.nextSerial++ << KindBits) | kindBits(kind);
  t.entries.emplace(handle, Entry{object, std::move(keep), owner});
  ++t.counts[kindBits(kind)];
  return handle;
}

bool HandleTable::remove(HandleKind kind, std::uintptr_t handle) {
  if ((handle & ((1u << KindBits) - 1)) != kindBits(kind)) return false;
  std::shared_ptr<const void> released;  // dropped after the lock is left
  Table& t = table();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(handle);
    if (it == t.entries.end()) return false;
    released = std::move(it->second.keep);
    t.entries.erase(it);
    --t.counts[kindBits(kind)];
  }
  return true;
}

bool HandleTable::rebind(HandleKind kind, std::uintptr_t handle, void* object) {
  if ((handle & ((1u << KindBits) - 1)) != kindBits(kind) || object == nullptr) return false;
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.entries.find(handle);
  if (it == t.entries.end()) return false;
  it->second.object = object;
  return true;
}

HandleKind HandleTable::kindOf(std::uintptr_t handle) noexcept {
  return static_cast<HandleKind>(handle & ((1u << KindBits) - 1));
}

HandleTable::Entry HandleTable::resolve(HandleKind kind, std::uintptr_t handle) {
  if ((handle & ((1u << KindBits) - 1)) != kindBits(kind)) return {};
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.entries.find(handle);
  return it == t.entries.end() ? Entry{} : it->second;
}

std::size_t HandleTable::count(HandleKind kind) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.counts[kindBits(kind)];
}

}  // namespace yvplatform
