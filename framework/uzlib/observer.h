#pragma once
// Framework observer: a node that carries notify infos and is told about changes of the
// nodes it observes. (Filled in by the object model.)
#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"

namespace uZv7m5p1i3199t0 {

class UZ_API Observer : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  explicit Observer(CreateType type = CreateNew, const Observer* source = nullptr);
  ~Observer() override;
};

}  // namespace uZv7m5p1i3199t0
