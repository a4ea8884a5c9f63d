#pragma once
// Framework attribute container: an observer that owns named attributes. (Filled in by the
// object model.)
#include "platform/export.h"
#include "uzlib/observer.h"

namespace uZv7m5p1i3199t0 {

class UZ_API AttrContainer : public Observer {
  UZ_DECLARE_CLASS()
 public:
  explicit AttrContainer(CreateType type = CreateNew, const AttrContainer* source = nullptr);
  ~AttrContainer() override;
};

}  // namespace uZv7m5p1i3199t0
