#pragma once

// Class tokens: one static record per class of the object and visual-state hierarchies. The
// kind test IsKindOf(token) answers true for the class's own token and asks its base for the
// rest, so DynCast<T> works without run-time type information and every class names itself
// (GetClassToken().name) in reports and tests.
//
// A class declares its token with SIM_CLASS_TOKEN(Class, Base) at the top of its body and
// defines it with SIM_DEFINE_CLASS_TOKEN(Class) in one source file.

struct ClassToken {
  const char* name;
};

#define SIM_CLASS_TOKEN(Class, Base)                                        \
public:                                                                     \
  using Base::IsKindOf;                                                     \
  static const ClassToken kClassToken;                                      \
  const ClassToken& GetClassToken() const override { return kClassToken; }  \
  bool IsKindOf(const ClassToken& token) const override {                   \
    return &token == &kClassToken || Base::IsKindOf(token);                 \
  }

#define SIM_DEFINE_CLASS_TOKEN(Class) const ClassToken Class::kClassToken{#Class};

// The object as a T when its class is T or derives from it, else null (null gives null).
template <class T, class U>
T* DynCast(U* object) {
  return object && object->IsKindOf(T::kClassToken) ? static_cast<T*>(object) : nullptr;
}
template <class T, class U>
const T* DynCast(const U* object) {
  return object && object->IsKindOf(T::kClassToken) ? static_cast<const T*>(object) : nullptr;
}
