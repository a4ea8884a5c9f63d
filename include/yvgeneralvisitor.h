#pragma once
// The visitor template of a tree walk: the levels the walk visits (first and last; level 0
// is the object the walk starts at) and the level of the object being visited, which the
// walk sets before each call of visit and visitDone.
#include "platform/export.h"

namespace YV_1_1 {

template <class T>
class GeneralVisitor {
 public:
  static constexpr unsigned NoLevelLimit = 0xFFFFFFFFu;

  GeneralVisitor(const GeneralVisitor& other) = default;
  virtual ~GeneralVisitor() = default;

  // Called for each object of the walk's levels; a result other than 0 ends the walk with
  // that result.
  virtual int visit(T object) = 0;
  // Called once the objects below it were walked; a result other than 0 ends the walk.
  virtual int visitDone(T) { return 0; }

  unsigned getFirstLevel() const { return firstLevel_; }
  unsigned getMaxLevel() const { return maxLevel_; }
  unsigned getHierLevel() const { return hierLevel_; }
  void setHierLevel(unsigned level) { hierLevel_ = level; }

 protected:
  explicit GeneralVisitor(unsigned firstLevel = 0, unsigned maxLevel = NoLevelLimit)
      : firstLevel_(firstLevel), maxLevel_(maxLevel) {}
  GeneralVisitor& operator=(const GeneralVisitor& other) = default;

 private:
  unsigned firstLevel_;
  unsigned maxLevel_;
  unsigned hierLevel_ = 0;
};

}  // namespace YV_1_1
