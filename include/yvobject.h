#pragma once
// An app's handle on one object of a workspace's tree (the root, a folder, a scan, ...):
// an attribute container that also navigates and edits the tree and walks it with an
// app-written visitor. A handle without framework object (isValid false) answers every
// query with its empty result.
#include "platform/export.h"
#include "yvattrcontainer.h"
#include "yvgeneralvisitor.h"
#include "yvvaluetypes.h"

namespace YV_1_1 {

class YVObjectVisitor;

class YV_API YVObject : public YVAttrContainer {
 public:
  YVObject();
  YVObject(const YVObject& other);
  // Over the impl's container when it is a framework object, else without one; the impl's
  // workspace in either case.
  explicit YVObject(const YVAttrContainerImpl& impl);
  // A new object of the API type (an alias such as "Scan" or a framework class name) in the
  // workspace's model, not yet in the tree.
  YVObject(const String& typeName, SmartPtr<YVWorkspace> workspace);
  ~YVObject() override;

  using YVAttrContainer::operator=;
  virtual YVObject& operator=(const YVObject& other);
  bool isValid() const override;

  // Adds an object that has no parent yet; false when either side is no object or the tree
  // refuses it (a cycle, a child that has a parent).
  bool addChild(const YVObject& child);
  // Makes a new object of the API type, names it and adds it as the last child; invalid
  // when the type is unknown or the object is outside any open workspace.
  YVObject createChild(const String& typeName, const String& name);
  // The first direct child of that name (exact comparison); invalid when there is none.
  YVObject getChild(const String& name);
  // Invalid for an index outside 0..getNumChildren()-1.
  YVObject getChild(int index);
  int getNumChildren() const;
  // Invalid for the root.
  YVObject getParent();
  // The transformation from the object's coordinates to global ones.
  Mat4d<double> getTrafoToGlobal();
  bool rmChild(const YVObject& child);
  // Walks this object and the objects below it, depth first in child order, within the
  // visitor's levels (this object is level 0); the visitor's hierarchy level is the level
  // of the object it is given. The result is the first result other than 0 of visit or
  // visitDone, else 0. The flag is not used. The walk holds the workspace's model lock.
  int structureVisitor(YVObjectVisitor& visitor, int flag);
};

extern template class YV_API GeneralVisitor<YVObject>;

// The base of an app's visitor over objects: the app implements visit.
class YV_API YVObjectVisitor : public GeneralVisitor<YVObject> {
 public:
  explicit YVObjectVisitor(unsigned firstLevel = 0, unsigned maxLevel = NoLevelLimit);
  YVObjectVisitor(const YVObjectVisitor& other);
  ~YVObjectVisitor() override;
  int visitDone(YVObject object) override;
};

}  // namespace YV_1_1
