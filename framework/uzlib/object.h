#pragma once
// Framework model objects: an attribute container with child objects, and the root of a
// model. Callers hold the model lock of the object's context.
#include <atomic>
#include <cstddef>
#include <vector>

#include "platform/export.h"
#include "uzlib/attrcontainer.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class ModelContext;

class UZ_API Object : public AttrContainer {
  UZ_DECLARE_CLASS()
 public:
  explicit Object(CreateType type = CreateNew, const Object* source = nullptr);
  ~Object() override;

  // Adds a child at the end; false for null, a child that has a parent, or this object
  // or one above it.
  bool addChild(const SmartPtr<Object>& child);
  // False when it is not a child of this object.
  bool rmChild(Object* child);
  std::size_t getNumChildren() const noexcept { return children_.size(); }
  // Null past the end.
  Object* getChild(std::size_t index) const noexcept;
  Object* getParent() const noexcept { return parent_; }

 private:
  std::vector<SmartPtr<Object>> children_;
  Object* parent_ = nullptr;
};

// The root object of a model. Its change-notice attribute (a text, token 2) names what
// changed in the model each time something does; observers of that attribute hear of it.
class UZ_API RootObject : public Object {
  UZ_DECLARE_CLASS()
 public:
  static constexpr unsigned ChangeNoticeToken = 2;

  explicit RootObject(CreateType type = CreateNew, const RootObject* source = nullptr);
  ~RootObject() override;

  // Sets the change notice to the text of the token (AttrStrings), telling its observers.
  // The caller holds the model lock.
  void announceChange(unsigned attrStringToken);

  // The context whose model this root is or was (also once a new root replaced it); only
  // compared, never followed.
  const ModelContext* owningContext() const noexcept { return context_.load(std::memory_order_acquire); }

 private:
  friend class ModelContext;
  std::atomic<const ModelContext*> context_{nullptr};
};

}  // namespace uZv7m5p1i3199t0
