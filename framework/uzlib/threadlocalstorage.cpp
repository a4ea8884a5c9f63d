/*
 * Gives each thread one record in a thread-local slot, with a flag for whether it exists; the
 * shared storage object has no state of its own.
 */
#include "uzlib/threadlocalstorage.h"

namespace uZv7m5p1i3199t0 {
namespace {

struct ThreadSlot {
  ThreadDataType data;
  bool present;
};

// Constant-initialised and trivially destructible: no TLS constructor or destructor.
thread_local constinit ThreadSlot t_slot{{0, 0}, false};

}  // namespace

ThreadLocalStorage* ThreadLocalStorage::the() noexcept {
  static constinit ThreadLocalStorage storage{};
  return &storage;
}

ThreadDataType* ThreadLocalStorage::getData() noexcept { return t_slot.present ? &t_slot.data : nullptr; }

ThreadDataType* ThreadLocalStorage::createData() noexcept {
  // An existing record is left alone, so a repeated call keeps the notify mode and noDelete
  // already set.
  if (!t_slot.present) {
    t_slot.data = ThreadDataType{};
    t_slot.present = true;
  }
  return &t_slot.data;
}

void ThreadLocalStorage::removeData() noexcept {
  t_slot.present = false;
  t_slot.data = ThreadDataType{};
}

}  // namespace uZv7m5p1i3199t0
