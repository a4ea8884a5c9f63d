// A test app: the attribute container API used from an app's own code.
#include "attrapp.h"

#include "platform/export.h"

using namespace YV_1_1;

namespace {

// The five wrappers fix the template argument, so that each typed member becomes a plain function
// whose address the table below can hold.
template <class T>
YV_RESULT add(YVAttrContainer& c, const String& name, const T& v) {
  return c.addCustomAttribute<T>(name, v);
}
template <class T>
YV_RESULT getByName(const YVAttrContainer& c, const String& name, T& v) {
  return c.getAttribute<T>(name, v);
}
template <class T>
YV_RESULT getByIndex(const YVAttrContainer& c, int index, T& v) {
  return c.getAttribute<T>(index, v);
}
template <class T>
YV_RESULT setByName(YVAttrContainer& c, const String& name, const T& v) {
  return c.setAttribute<T>(name, v);
}
template <class T>
YV_RESULT setByIndex(YVAttrContainer& c, int index, const T& v) {
  return c.setAttribute<T>(index, v);
}

template <class T>
constexpr attrapp::Ops<T> kOps{&add<T>, &getByName<T>, &getByIndex<T>, &setByName<T>, &setByIndex<T>};

}  // namespace

// Each expansion compares position with i and then steps i. For position 2 the tests against 0 and
// 1 fail and the third type's table is returned. The type is lost in the void pointer, so the
// caller must cast to Ops of the type at that same position.
extern "C" YV_VISIBLE const void* attrapp_ops(int position) {
  int i = 0;
#define YV_APP_OPS(F, NAME) \
  if (position == i++) return &kOps<ApiAttrValueT<F>>;
  YV_ATTR_VALUE_TYPES(YV_APP_OPS)
#undef YV_APP_OPS
  return nullptr;
}

// Names carry the thread number, so callers with different numbers never write each other's
// attributes and every read-back must match exactly. One round can count up to four failures.
extern "C" YV_VISIBLE int attrapp_hammer(YVAttrContainer& c, int thread, int rounds) {
  const String counter = String(L"counter") << thread;
  int failures = 0;
  for (int k = 0; k < rounds; ++k) {
    const String name = (String(L"t") << thread << L"_") << k;
    if (c.addCustomAttribute<int>(name, k) != YVMessages::YV_OK) ++failures;
    if (c.setAttribute<double>(counter, k) != YVMessages::YV_OK) ++failures;
    // The start values of -1 never equal k, which begins at 0, so an output left unwritten is
    // counted as a failure.
    int readInt = -1;
    double readDouble = -1;
    if (c.getAttribute<int>(name, readInt) != YVMessages::YV_OK || readInt != k) ++failures;
    if (c.getAttribute<double>(counter, readDouble) != YVMessages::YV_OK || readDouble != k) ++failures;
  }
  return failures;
}
