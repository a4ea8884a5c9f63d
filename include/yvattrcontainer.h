#pragma once
// An app's handle on one attribute container of the workspace's model: an object, a field
// (sub-container) of one, or a new object made through a workspace.
//
// Handles are values: copy them freely; copies refer to the same container. Every member
// may be called from any thread; each holds the model lock of the container's workspace for
// its whole call. Failures come back as YVMessages::YV_FAILED, false, 0, an empty or null
// String, or an invalid handle; an out parameter is then left as it was. Once the
// workspace is closed every query gives its empty result.
//
//   YVAttrContainer object = ...;
//   double height = 0;
//   if (object.getAttribute<double>(L"height", height) == YVMessages::YV_OK)
//     object.setAttribute<double>(L"height", height + 1.0);
//
// The typed members exist for exactly the 40 value types of yvattrvaluetypes.h (vector
// kinds as YVArray<E>); asking for another type fails to link. String reaches every
// attribute through its text form.
#include "platform/export.h"
#include "yvarray.h"
#include "yvattrvaluetypes.h"
#include "yvbase/string.h"
#include "yvmessages.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace YV_1_1 {

class YVWorkspace;

class YV_API YVAttrContainer {
 public:
  class YVAttrContainerImpl;

  // An invalid handle.
  YVAttrContainer();
  YVAttrContainer(const YVAttrContainer& other);
  // A handle on what the impl wraps (the library hands out handles this way).
  explicit YVAttrContainer(const YVAttrContainerImpl& impl);
  // A new framework object of the named API type (for example "Scan") in the workspace's
  // model. Invalid when the workspace is null or closed, or the type is unknown (the handle
  // then still belongs to an open workspace).
  YVAttrContainer(const String& typeName, SmartPtr<YVWorkspace> workspace);
  virtual ~YVAttrContainer();

  virtual YVAttrContainer& operator=(const YVAttrContainer& other);
  // True while the handle wraps a container.
  virtual bool isValid() const;

  // Internal: the handle's own impl.
  YVAttrContainerImpl* getAttrContainerImpl() const;

  // Typed attributes. addCustomAttribute fails for a name the container uses already.
  // getAttribute and setAttribute find the attribute by name or by index (class attributes
  // from 0, then the custom ones) and fail for an attribute of another value type (String
  // excepted: it reads and writes any attribute through its text form, and a text that
  // does not read whole fails and changes nothing). setAttribute fails when the change is
  // refused by the model.
  template <class T>
  YV_RESULT addCustomAttribute(const String& name, const T& value);
  template <class T>
  YV_RESULT getAttribute(const String& name, T& value) const;
  template <class T>
  YV_RESULT getAttribute(int index, T& value) const;
  template <class T>
  YV_RESULT setAttribute(const String& name, const T& value);
  template <class T>
  YV_RESULT setAttribute(int index, const T& value);

  // Fields: named sub-containers, numbered from 0 in their own order.
  YV_RESULT addField(const String& name, const YVAttrContainer& field);
  // An invalid handle when there is no field of that name or index.
  YVAttrContainer getField(const String& name) const;
  YVAttrContainer getField(int index) const;
  YV_RESULT setField(const String& name, const YVAttrContainer& field);
  YV_RESULT setField(int index, const YVAttrContainer& field);
  YV_RESULT rmField(const String& name);
  int getNumFields() const;

  // Attributes.
  YV_RESULT rmCustomAttribute(const String& name);
  int getNumAttributes() const;
  // index is set to -1 for a name without attribute (and the call fails).
  YV_RESULT getAttributeIndex(const String& name, int& index) const;
  // name is set to String::NIL for an index without attribute (and the call fails).
  YV_RESULT getAttributeName(int index, String& name) const;
  // The value type's name, as in yvattrvaluetypes.h ("int", "std::vector<double>").
  YV_RESULT getAttributeType(const String& name, String& type) const;
  YV_RESULT getAttributeType(int index, String& type) const;

  // Identity and class. getName and getUuid answer String::NIL, getTypeName String::EMPTY
  // for an invalid handle.
  String getName() const;
  String getTypeName() const;
  // True when the container's type or one of its base types has that API type name.
  bool isKindOf(const String& typeName) const;
  // The UUID's text, String::EMPTY while the container has none.
  String getUuid() const;
  // The UUID's text, created when the container has none yet.
  String assignUuid();

  // Same container (identity); two invalid handles are equal.
  friend YV_API bool operator==(const YVAttrContainer& a, const YVAttrContainer& b);
  friend YV_API bool operator!=(const YVAttrContainer& a, const YVAttrContainer& b);

 private:
  YVAttrContainerImpl* impl_;
};

// The typed members exist for the listed types only (compiled into the library).
#define YV_ATTRCONTAINER_EXTERN(F, NAME) \
  extern template YV_API YV_RESULT YVAttrContainer::addCustomAttribute<ApiAttrValueT<F>>(const String&, \
                                                                                         const ApiAttrValueT<F>&); \
  extern template YV_API YV_RESULT YVAttrContainer::getAttribute<ApiAttrValueT<F>>(const String&, ApiAttrValueT<F>&) \
      const; \
  extern template YV_API YV_RESULT YVAttrContainer::getAttribute<ApiAttrValueT<F>>(int, ApiAttrValueT<F>&) const; \
  extern template YV_API YV_RESULT YVAttrContainer::setAttribute<ApiAttrValueT<F>>(const String&, \
                                                                                   const ApiAttrValueT<F>&); \
  extern template YV_API YV_RESULT YVAttrContainer::setAttribute<ApiAttrValueT<F>>(int, const ApiAttrValueT<F>&);
YV_ATTR_VALUE_TYPES(YV_ATTRCONTAINER_EXTERN)
#undef YV_ATTRCONTAINER_EXTERN

}  // namespace YV_1_1
