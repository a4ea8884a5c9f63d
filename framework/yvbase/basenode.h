#pragma once
// Root of every reference-counted object: a vtable and a 32-bit count right after it.
#include <atomic>
#include <cstdint>

#include "platform/export.h"
#include "yvbase/namespaces.h"

namespace YV_1_1 {

class uZClass;

class VisitorCore {};

class UZ_API BaseNode : public VisitorCore {
 public:
  // How an object comes to be; 0 is a plain new object.
  enum CreateType : int { CreateNew = 0, CreateCopy = 1, CreateRead = 2 };

  // Written over the count when the last reference goes, before the object is destroyed.
  static constexpr std::int32_t DeadCount = static_cast<std::int32_t>(0xF000DEADu);

  BaseNode() noexcept : refCount_(0) {}
  // Copies never take the other's count.
  BaseNode(const BaseNode&) noexcept : refCount_(0) {}
  BaseNode& operator=(const BaseNode&) noexcept { return *this; }

  virtual const uZClass* getClassType() const;
  virtual ~BaseNode();

  static const uZClass* Class();

  std::int32_t refCount() const noexcept { return refCount_.load(std::memory_order_acquire); }

  // One more reference (null does nothing).
  static void addReference(const BaseNode* node) noexcept {
    if (node) node->refCount_.fetch_add(1, std::memory_order_relaxed);
  }
  // One reference less; the release that takes the count from 1 to 0 marks the count
  // dead and runs the deleting destructor.
  static void releaseReference(const BaseNode* node) noexcept {
    if (!node) return;
    if (node->refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      node->refCount_.exchange(DeadCount, std::memory_order_acq_rel);
      delete node;
    }
  }

  // One more reference unless the count has reached 0 (an object no one holds yet, or one
  // whose last reference is gone and which is being destroyed); false then. For registries
  // that find objects by a plain pointer and must not revive a dying one.
  static bool tryAddReference(const BaseNode* node) noexcept {
    if (!node) return false;
    std::int32_t count = node->refCount_.load(std::memory_order_acquire);
    while (count > 0) {
      if (node->refCount_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
        return true;
      }
    }
    return false;
  }

  // One reference less without the release rule, for an owner that pinned the object with
  // addReference and destroys it itself.
  static void unpinReference(const BaseNode* node) noexcept {
    if (node) node->refCount_.fetch_sub(1, std::memory_order_acq_rel);
  }

 private:
  mutable std::atomic<std::int32_t> refCount_;
};

}  // namespace YV_1_1
