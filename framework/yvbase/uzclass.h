#pragma once
// Run-time class descriptors and the registration pattern every registered class follows.
#include <cstdint>

#include "platform/export.h"
#include "yvbase/basenode.h"

namespace YV_1_1 {

class Module;
class String;

struct ClassVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
};

class UZ_API uZClass {
 public:
  // The name is a literal that outlives the descriptor.
  uZClass(const wchar_t* name, const uZClass* parent, Module* module, ClassVersion version);
  uZClass(const uZClass&) = delete;
  uZClass& operator=(const uZClass&) = delete;

  virtual ~uZClass();
  // A new instance, or null when instances are not made through the descriptor.
  virtual BaseNode* create() const;
  virtual void initClassStatics() const;
  virtual void clearClassStatics() const;

  // True when other is this descriptor or one of its registered ancestors.
  bool isDerivedFrom(const uZClass* other) const;

  const wchar_t* getName() const { return name_; }
  String getNameString() const;
  const uZClass* getParent() const { return parent_; }
  Module* getModule() const { return module_; }
  const ClassVersion& getVersion() const { return version_; }

  // The first live descriptor registered under this name, or null.
  static const uZClass* find(const wchar_t* name);

 private:
  const wchar_t* name_;
  const uZClass* parent_;
  Module* module_;
  ClassVersion version_;
};

}  // namespace YV_1_1

// In the class body of a registered class.
#define UZ_DECLARE_CLASS()                                \
 public:                                                  \
  struct ClassCreator;                                    \
  static const ::YV_1_1::uZClass* Class();                \
  const ::YV_1_1::uZClass* getClassType() const override; \
  static void initStatics();                              \
  static void clearStatics();

// The descriptor of a registered class and its two accessors. TEMPLATE_HEAD is empty for a
// class and `template <class T>` for a class template (one descriptor per instance: use it
// in the source file that explicitly instantiates the template).
#define UZ_IMPLEMENT_CLASS_BODY(TEMPLATE_HEAD, X, NAME, PARENT_DESCRIPTOR, MODULE, CREATE)                    \
  TEMPLATE_HEAD struct X::ClassCreator final : ::YV_1_1::uZClass {                                             \
    ClassCreator()                                                                                             \
        : ::YV_1_1::uZClass(NAME, ClassCreator::parent(), &(MODULE), ::YV_1_1::ClassVersion{}) {}             \
    static const ::YV_1_1::uZClass* parent() {                                                                 \
      (void)&(MODULE);                                                                                         \
      return PARENT_DESCRIPTOR;                                                                                \
    }                                                                                                          \
    ::YV_1_1::BaseNode* create() const override { return CREATE; }                                            \
    void initClassStatics() const override {}                                                                  \
    void clearClassStatics() const override {}                                                                 \
  };                                                                                                           \
  TEMPLATE_HEAD const ::YV_1_1::uZClass* X::Class() {                                                          \
    static const ClassCreator creator;                                                                         \
    return &creator;                                                                                           \
  }                                                                                                            \
  TEMPLATE_HEAD const ::YV_1_1::uZClass* X::getClassType() const { return X::Class(); }

// In one source file of the owning library. MODULE is an expression giving the owning
// library's Module; it is obtained before the parent's descriptor is built.
#define UZ_IMPLEMENT_CLASS_EX(X, NAME, PARENT_DESCRIPTOR, MODULE, CREATE) \
  UZ_IMPLEMENT_CLASS_BODY(, X, NAME, PARENT_DESCRIPTOR, MODULE, CREATE)   \
  void X::initStatics() {}                                                \
  void X::clearStatics() {}

// The common case: registered under a parent class, instances not made by the descriptor.
#define UZ_IMPLEMENT_CLASS(X, NAME, PARENT, MODULE) UZ_IMPLEMENT_CLASS_EX(X, NAME, PARENT::Class(), MODULE, nullptr)

// A class template (its class body declares ClassCreator, Class() and getClassType() by hand),
// e.g. UZ_IMPLEMENT_TEMPLATE_CLASS(template <class T>, Attr<T>, AttrValueTypeName<T>::attrClassName,
//                                  Attribute::Class(), frameworkModule())
#define UZ_IMPLEMENT_TEMPLATE_CLASS(TEMPLATE_HEAD, X, NAME, PARENT_DESCRIPTOR, MODULE) \
  UZ_IMPLEMENT_CLASS_BODY(TEMPLATE_HEAD, X, NAME, PARENT_DESCRIPTOR, MODULE, nullptr)
