#pragma once
// The input handler a view registers with its framework viewer: it passes the window's
// input to the view implementation and returns its answer.
#include <atomic>
#include <cstdint>

#include "host/heldifalive.h"
#include "uzlib/baseviewer.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

template <class Impl>
class ViewEventHandlerPropagator final : public uZ::EventHandler {
 public:
  ViewEventHandlerPropagator() : EventHandler(0) {}
  ~ViewEventHandlerPropagator() override { removeAppHandler(); }

  void setImpl(Impl* impl) noexcept { impl_.store(impl, std::memory_order_release); }
  void setViewer(uZ::BaseViewer* viewer) noexcept { viewer_.store(viewer, std::memory_order_release); }

  // Unregisters from the viewer it was registered with and forgets both; nothing without
  // an impl. Once it returns, no call into the impl starts, and those on other threads
  // have ended (the viewer waits for them, bounded).
  void removeAppHandler() {
    Impl* impl = impl_.load(std::memory_order_acquire);
    if (impl == nullptr) return;
    if (uZ::BaseViewer* viewer = viewer_.load(std::memory_order_acquire))
      viewer->rmAppHandler(SmartPtr<uZ::EventHandler>(this));
    impl_.store(nullptr, std::memory_order_release);
    viewer_.store(nullptr, std::memory_order_release);
  }

  bool OnLButtonDown(unsigned f, POINT p) override { return forward([&](Impl& i) { return i.OnLButtonDown(f, p); }); }
  bool OnLButtonUp(unsigned f, POINT p) override { return forward([&](Impl& i) { return i.OnLButtonUp(f, p); }); }
  bool OnLButtonDblClk(unsigned f, POINT p) override {
    return forward([&](Impl& i) { return i.OnLButtonDblClk(f, p); });
  }
  bool OnRButtonDown(unsigned f, POINT p) override { return forward([&](Impl& i) { return i.OnRButtonDown(f, p); }); }
  bool OnRButtonUp(unsigned f, POINT p) override { return forward([&](Impl& i) { return i.OnRButtonUp(f, p); }); }
  bool OnMButtonDown(unsigned f, POINT p) override { return forward([&](Impl& i) { return i.OnMButtonDown(f, p); }); }
  bool OnMButtonUp(unsigned f, POINT p) override { return forward([&](Impl& i) { return i.OnMButtonUp(f, p); }); }
  bool OnMouseMove(unsigned f, POINT p) override { return forward([&](Impl& i) { return i.OnMouseMove(f, p); }); }
  bool OnMouseWheel(unsigned f, std::int16_t d, POINT p) override {
    return forward([&](Impl& i) { return i.OnMouseWheel(f, d, p); });
  }
  bool OnKeyDown(unsigned k, unsigned r, unsigned f) override {
    return forward([&](Impl& i) { return i.OnKeyDown(k, r, f); });
  }
  bool OnKeyUp(unsigned k, unsigned r, unsigned f) override { return forward([&](Impl& i) { return i.OnKeyUp(k, r, f); }); }

 private:
  template <class Call>
  bool forward(Call call) {
    // Held for the call: a removal that gives up waiting for it does not free the impl.
    const SmartPtr<Impl> impl = heldIfAlive(impl_.load(std::memory_order_acquire));
    return impl && call(*impl);
  }

  std::atomic<uZ::BaseViewer*> viewer_{nullptr};
  std::atomic<Impl*> impl_{nullptr};
};

}  // namespace YV_1_1
