#pragma once
// Clipping boxes of the model tree, and the restriction a point collection gets from them
// (PersistableClippingBoxContext): the databases it covers and a snapshot of the boxes,
// read on the collection's thread without the model lock.
#include <atomic>
#include <vector>

#include "platform/export.h"
#include "uzlib/object.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace uZv7m5p1i3199t0 {

class ScanPointOctDataBase;

// A box in global coordinates (bounds included) that, enabled, limits what is shown and
// collected to its inside.
class UZ_API ClippingBox : public Object {
  UZ_DECLARE_CLASS()
 public:
  explicit ClippingBox(CreateType type = CreateNew, const ClippingBox* source = nullptr);
  ~ClippingBox() override;

  bool isClippingBoxEnabled() const noexcept { return enabled_.load(std::memory_order_acquire); }
  void setClippingBoxEnabled(bool enabled) noexcept { enabled_.store(enabled, std::memory_order_release); }
  // Whether the box itself is drawn in the views.
  bool isBoxVisible() const noexcept { return boxVisible_.load(std::memory_order_acquire); }
  void setBoxVisible(bool visible) noexcept { boxVisible_.store(visible, std::memory_order_release); }
  // Read and changed under the model lock.
  const YVBoundingBoxTemplate<double>& getBox() const noexcept { return box_; }
  void setBox(const YVBoundingBoxTemplate<double>& box) noexcept { box_ = box; }

 private:
  std::atomic<bool> enabled_{true};
  std::atomic<bool> boxVisible_{true};
  YVBoundingBoxTemplate<double> box_;
};

class UZ_API PersistableClippingBoxContext : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  // The arguments are accepted for the call shape.
  PersistableClippingBoxContext(int flags, void* owner);
  ~PersistableClippingBoxContext() override;

  void addDataBase(const SmartPtr<ScanPointOctDataBase>& database);
  // Takes the box as it is now (the caller holds the model lock); the flag is accepted for
  // the call shape.
  void addClippingBox(const SmartPtr<ClippingBox>& box, bool flag);

  const std::vector<SmartPtr<ScanPointOctDataBase>>& getDataBases() const noexcept { return databases_; }
  const std::vector<YVBoundingBoxTemplate<double>>& getBoxes() const noexcept { return boxes_; }
  // Whether a global point passes: inside one of the boxes; every point without boxes.
  bool admits(const Vec3d<double>& p) const noexcept;

 private:
  std::vector<SmartPtr<ScanPointOctDataBase>> databases_;
  std::vector<YVBoundingBoxTemplate<double>> boxes_;
};

}  // namespace uZv7m5p1i3199t0
