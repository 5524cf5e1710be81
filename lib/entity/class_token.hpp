#pragma once

// Class tokens: one static record per class of the object and visual-state hierarchies. Each
// token knows its class's depth below the hierarchy's root and the line of classes from the
// root down to itself, so the kind test IsKindOf(token) is one look at that line whatever the
// depth: a class is of a kind when the kind's token stands in its line at the kind's depth.
// DynCast<T> works so without run-time type information, and every class names itself
// (GetClassToken().name) in reports and tests.
//
// A hierarchy's root declares its token with SIM_ROOT_CLASS_TOKEN(Class); every other class
// declares its own with SIM_CLASS_TOKEN(Class, Base) at the top of its body. Each class defines
// its token with SIM_DEFINE_CLASS_TOKEN(Class) in one source file. The tokens and their lines are
// constant data, set before any code runs, so a kind test is sound from static initialisation on.
//
// A few classes that are tested for in every step also have a kind bit of their own
// (SIM_KIND_BIT(Class, bit)): their objects set it on construction and clear it on
// destruction, and DynCast to such a class reads the bit without a call.

#include <type_traits>

struct ClassToken {
  const char* name;
  // 0 for a root.
  int depth = 0;
  // depth + 1 tokens: the root first, this one last.
  const ClassToken* const* line = nullptr;

  // Whether this token's class is `kind` or derives from it.
  bool Is(const ClassToken& kind) const { return kind.depth <= depth && line[kind.depth] == &kind; }
};

namespace class_token_detail {

template <int N>
struct Line {
  const ClassToken* tokens[N];
};

// The line of tokens of T, built at compile time from its base's.
template <class T>
constexpr Line<T::kClassDepth + 1> MakeLine() {
  Line<T::kClassDepth + 1> line{};
  if constexpr (T::kClassDepth > 0) {
    constexpr auto base = MakeLine<typename T::ClassTokenBase>();
    for (int i = 0; i < T::kClassDepth; i++) line.tokens[i] = base.tokens[i];
  }
  line.tokens[T::kClassDepth] = &T::kClassToken;
  return line;
}

template <class T>
inline constexpr Line<T::kClassDepth + 1> kLine = MakeLine<T>();

// Whether T has a kind bit of its own (not only one inherited from a base) that U's objects
// carry.
template <class T, class U>
constexpr bool HasKindBit() {
  if constexpr (requires(const U* u) {
                  u->KindBits();
                  typename T::KindBitClass;
                }) {
    return std::is_same_v<typename T::KindBitClass, std::remove_cv_t<T>>;
  } else {
    return false;
  }
}

}  // namespace class_token_detail

#define SIM_ROOT_CLASS_TOKEN(Class)                                                        \
public:                                                                                    \
  using ClassTokenBase = void;                                                             \
  static constexpr int kClassDepth = 0;                                                    \
  static const ClassToken kClassToken;                                                     \
  virtual const ClassToken& GetClassToken() const { return kClassToken; }                  \
  bool IsKindOf(const ClassToken& token) const { return GetClassToken().Is(token); }

#define SIM_CLASS_TOKEN(Class, Base)                                        \
public:                                                                     \
  using ClassTokenBase = Base;                                              \
  static constexpr int kClassDepth = Base::kClassDepth + 1;                 \
  static const ClassToken kClassToken;                                      \
  const ClassToken& GetClassToken() const override { return kClassToken; }

#define SIM_DEFINE_CLASS_TOKEN(Class) \
  constinit const ClassToken Class::kClassToken{#Class, Class::kClassDepth, class_token_detail::kLine<Class>.tokens};

// Gives the class a kind bit (one of the values of KindBits of its hierarchy's root).
#define SIM_KIND_BIT(Class, bit) \
  using KindBitClass = Class;    \
  static constexpr unsigned kKindBit = (bit);

// The object as a T when its class is T or derives from it, else null (null gives null).
template <class T, class U>
T* DynCast(U* object) {
  if constexpr (std::is_base_of_v<std::remove_cv_t<T>, std::remove_cv_t<U>>) {
    return object;
  } else if constexpr (class_token_detail::HasKindBit<T, U>()) {
    return object && (object->KindBits() & T::kKindBit) ? static_cast<T*>(object) : nullptr;
  } else {
    return object && object->GetClassToken().Is(T::kClassToken) ? static_cast<T*>(object) : nullptr;
  }
}
template <class T, class U>
const T* DynCast(const U* object) {
  if constexpr (std::is_base_of_v<std::remove_cv_t<T>, std::remove_cv_t<U>>) {
    return object;
  } else if constexpr (class_token_detail::HasKindBit<T, U>()) {
    return object && (object->KindBits() & T::kKindBit) ? static_cast<const T*>(object) : nullptr;
  } else {
    return object && object->GetClassToken().Is(T::kClassToken) ? static_cast<const T*>(object) : nullptr;
  }
}
