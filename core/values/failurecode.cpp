#include <algorithm>
#include <iterator>

#include "yvvaluetypes.h"

namespace YV_1_1 {

int failureCode(int code) noexcept {
  // Framework results that report a condition, not a failure. Numbers, not the stream's names
  // (kStreamUnknownKeyword, ...): this is the framework's whole list, and most codes have no name.
  static constexpr int benign[] = {5,   12,  23,  24,  30,  31,  34,  42,    43,    50,    51,   52,   54,  57,
                                   87,  122, 124, 162, 209, 216, 268, 269,   274,   38917, 38919, 38926, 38927};
  static_assert(std::size(benign) == 27);
  if (code == 0 || std::binary_search(std::begin(benign), std::end(benign), code)) return 0;
  return code;
}

}  // namespace YV_1_1
