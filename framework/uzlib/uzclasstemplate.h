#pragma once
// The registration pattern for class templates: one descriptor per instance. Use in the
// source file that explicitly instantiates the template, so that each descriptor exists once
// (in that library). NAME must be a literal or an expression yielding one.
//
//   UZ_IMPLEMENT_TEMPLATE_CLASS(template <class T>, Attr<T>, AttrValueTypeName<T>::attrClassName,
//                               Attribute::Class(), frameworkModule())
#include "yvbase/uzclass.h"

#define UZ_IMPLEMENT_TEMPLATE_CLASS(TEMPLATE_HEAD, X, NAME, PARENT_DESCRIPTOR, MODULE)                   \
  TEMPLATE_HEAD struct X::ClassCreator final : ::YV_1_1::uZClass {                                       \
    ClassCreator() : ::YV_1_1::uZClass(NAME, ClassCreator::parent(), &(MODULE), ::YV_1_1::ClassVersion{}) {} \
    static const ::YV_1_1::uZClass* parent() {                                                           \
      (void)&(MODULE);                                                                                   \
      return PARENT_DESCRIPTOR;                                                                          \
    }                                                                                                    \
    ::YV_1_1::BaseNode* create() const override { return nullptr; }                                      \
    void initClassStatics() const override {}                                                            \
    void clearClassStatics() const override {}                                                           \
  };                                                                                                     \
  TEMPLATE_HEAD const ::YV_1_1::uZClass* X::Class() {                                                    \
    static const ClassCreator creator;                                                                   \
    return &creator;                                                                                     \
  }                                                                                                      \
  TEMPLATE_HEAD const ::YV_1_1::uZClass* X::getClassType() const { return X::Class(); }
