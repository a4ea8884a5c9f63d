#include "uzlib/yvmessageconverter.h"

namespace uZv7m5p1i3199t0 {

YVMessageConverter* YVMessageConverter::the() {
  // Stateless: a constant object, no dynamic initialiser.
  static constinit YVMessageConverter converter;
  return &converter;
}

YV_RESULT YVMessageConverter::convertIoToYvCode(int ioCode) const noexcept {
  return ioCode == 0 ? YVMessages::YV_OK : YVMessages::YV_FAILED;
}

}  // namespace uZv7m5p1i3199t0
