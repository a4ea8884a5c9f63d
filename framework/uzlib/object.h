#pragma once
// Framework model objects: an attribute container with child objects, and the root of a
// model. Callers hold the model lock of the object's context.
#include <atomic>
#include <cstddef>
#include <vector>

#include "platform/export.h"
#include "uzlib/attrcontainer.h"
#include "yvgeneralvisitor.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace uZv7m5p1i3199t0 {

class ModelContext;
class Object;
class RootObject;
class PtSelectionFormula;

// The objects a class-type walk collected, in walk order (the object itself first, then
// each child's subtree in child order), limited to the levels firstLevel..maxLevel below
// the object the walk starts at (level 0; maxLevel -1: no limit).
class UZ_API CreateObjList {
 public:
  CreateObjList(int firstLevel, int maxLevel) : firstLevel_(firstLevel), maxLevel_(maxLevel) {}
  std::size_t size() const noexcept { return objects_.size(); }
  Object* at(std::size_t i) const noexcept { return i < objects_.size() ? objects_[i].get() : nullptr; }
  const std::vector<SmartPtr<Object>>& objects() const noexcept { return objects_; }

 private:
  friend class Object;
  int firstLevel_;
  int maxLevel_;
  std::vector<SmartPtr<Object>> objects_;
};

// A visitor of the framework's tree walk (Object::structureVisitor).
class UZ_API ObjectVisitor : public YV_1_1::GeneralVisitor<Object*> {
 public:
  explicit ObjectVisitor(unsigned firstLevel = 0, unsigned maxLevel = NoLevelLimit)
      : GeneralVisitor(firstLevel, maxLevel) {}
  ~ObjectVisitor() override;  // out of line: the class's type info lives in the framework
};

// Finds the first object of a name (exact comparison) within the walk's levels.
class UZ_API FindObject : public ObjectVisitor {
 public:
  FindObject(const String& name, unsigned firstLevel, unsigned maxLevel);
  int visit(Object* object) override;
  Object* getMatch() const noexcept { return match_.get(); }

 private:
  String name_;
  SmartPtr<Object> match_;
};

class UZ_API Object : public AttrContainer {
  UZ_DECLARE_CLASS()
 public:
  // Class attributes of every object: its name (a text) and its id (a text the framework
  // keeps to itself). Derived classes declare theirs from FirstFreeToken on.
  enum : unsigned { NameToken = 0, IdToken = 1, FirstFreeToken = 2 };

  explicit Object(CreateType type = CreateNew, const Object* source = nullptr);
  ~Object() override;

  String getName() override;
  void setName(const String& name);

  // The transformation from this object's coordinates to the target's (null: to global
  // coordinates). Plain objects do not move what they hold: the identity.
  virtual const Mat4d<double>& calcTrafoTo(const Object* target) const;

  // Collects this object and those below it whose class derives from cls (recursive 0:
  // this object and its children only).
  void classTypeVisitor(CreateObjList& list, const uZClass* cls, int recursive);

  // Walks this object (level 0) and those below it, depth first in child order (recursive
  // 0: this object and its children only), calling visit for each object within the
  // visitor's levels and visitDone once its subtree was walked, each after setting the
  // visitor's hierarchy level to the object's level. The first result other than 0 ends
  // the walk and is returned. Objects added or removed by the visitor do not disturb it.
  int structureVisitor(ObjectVisitor& visitor, int recursive);

  // Adds a child at the end; false for null, a child that has a parent, or this object
  // or one above it.
  bool addChild(const SmartPtr<Object>& child);
  // The same; the flags are accepted for the call shape.
  bool addChild(Object* child, int flags);
  // Takes this object out of its parent (nothing without one); the observer is accepted
  // for the call shape.
  void remove(Observer* observer);
  // The model's root object above this object (itself for a root), or null.
  virtual RootObject* findRoot() const;
  // False when it is not a child of this object.
  bool rmChild(Object* child);
  std::size_t getNumChildren() const noexcept { return children_.size(); }
  // Null past the end.
  Object* getChild(std::size_t index) const noexcept;
  Object* getParent() const noexcept { return parent_; }

 private:
  void visit(CreateObjList& list, const uZClass* cls, int recursive, int level);
  int walk(ObjectVisitor& visitor, int recursive, unsigned level);

  std::vector<SmartPtr<Object>> children_;
  Object* parent_ = nullptr;
};

// A picture in the model (3D views do not show pictures).
class UZ_API Picture : public Object {
  UZ_DECLARE_CLASS()
 public:
  explicit Picture(CreateType type = CreateNew, const Picture* source = nullptr);
  ~Picture() override;
};

// The objects the user selected, in the order selected.
class UZ_API ImmutableObjectList {
 public:
  std::size_t getNumObjs() const noexcept { return objects_.size(); }
  // Null past the end.
  Object* getObject(std::size_t index) const noexcept {
    return index < objects_.size() ? objects_[index].get() : nullptr;
  }

 protected:
  std::vector<SmartPtr<Object>> objects_;
};

class UZ_API SelectionList : public ImmutableObjectList {
 public:
  void set(std::vector<SmartPtr<Object>> objects) { objects_ = std::move(objects); }
};

// The root object of a model. Its change-notice attribute (a text, token 2) names what
// changed in the model each time something does; observers of that attribute hear of it.
class UZ_API RootObject : public Object {
  UZ_DECLARE_CLASS()
 public:
  static constexpr unsigned ChangeNoticeToken = 2;

  explicit RootObject(CreateType type = CreateNew, const RootObject* source = nullptr);
  ~RootObject() override;

  // The transformation of the model's coordinates into the frame the views show (row
  // vectors; the identity unless set). Read and changed under the model lock.
  virtual Mat4d<double> getTransformation() const { return transformation_; }
  void setTransformation(const Mat4d<double>& m) { transformation_ = m; }

  // Sets the change notice to the text of the token (AttrStrings), telling its observers.
  // The caller holds the model lock.
  void announceChange(unsigned attrStringToken);

  // The context whose model this root is or was (also once a new root replaced it); only
  // compared, never followed.
  const ModelContext* owningContext() const noexcept { return context_.load(std::memory_order_acquire); }

  // The user's current point selection; null when there is none. Callers hold the model
  // lock.
  SmartPtr<PtSelectionFormula> getCurrentSelectionFormula() const;
  void setCurrentSelectionFormula(SmartPtr<PtSelectionFormula> formula);

  // The user's object selection. Callers hold the model lock.
  const SelectionList& getSelectionList() const noexcept { return selection_; }
  // Replaces the object selection and announces the change.
  void selectObjects(std::vector<SmartPtr<Object>> objects);

 private:
  friend class ModelContext;
  std::atomic<const ModelContext*> context_{nullptr};
  SmartPtr<PtSelectionFormula> currentSelection_;
  SelectionList selection_;
  Mat4d<double> transformation_{1};
};

}  // namespace uZv7m5p1i3199t0
