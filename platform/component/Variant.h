// The value that late-bound calls pass and return: empty, 16-bit or 32-bit
// integer, double, truth value, UTF-8 text, object reference, or a reference
// to another variant (an argument passed by reference).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/component/Guid.h"
#include "platform/component/Result.h"

namespace zuv::component {

// An object reference with the identifier of its interface as type tag. An
// empty pointer is the "nothing" reference of that interface.
struct ObjectRef {
  Guid iid;
  std::shared_ptr<void> object;
};

enum class VarType { Empty, Int16, Int32, Double, Bool, Text, Object, ByRef };

class Variant {
 public:
  Variant() noexcept = default;
  Variant(std::int16_t v) : value_(v) {}
  Variant(std::int32_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(bool v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(ObjectRef v) : value_(std::move(v)) {}

  // An object reference tagged with the interface iid.
  template <class T>
  static Variant FromObject(const Guid& iid, std::shared_ptr<T> object) {
    return Variant(ObjectRef{iid, std::static_pointer_cast<void>(std::move(object))});
  }
  // A reference to the caller's variable: the callee reads and may change it.
  // The variable must outlive the call.
  static Variant ByRef(Variant& target) noexcept {
    Variant v;
    v.value_ = &target;
    return v;
  }

  VarType Type() const noexcept { return static_cast<VarType>(value_.index()); }
  bool IsEmpty() const noexcept { return Type() == VarType::Empty; }

  // The stored value; std::bad_variant_access for another type.
  std::int16_t Int16() const { return std::get<std::int16_t>(value_); }
  std::int32_t Int32() const { return std::get<std::int32_t>(value_); }
  double Double() const { return std::get<double>(value_); }
  bool Bool() const { return std::get<bool>(value_); }
  const std::string& Text() const { return std::get<std::string>(value_); }
  const ObjectRef& Object() const { return std::get<ObjectRef>(value_); }
  Variant* Target() const { return std::get<Variant*>(value_); }

  // An object reference of interface iid; null for the nothing reference.
  // Throws std::bad_variant_access for another type or tag.
  template <class T>
  std::shared_ptr<T> ObjectAs(const Guid& iid) const {
    const ObjectRef& ref = Object();
    if (ref.iid != iid) throw std::bad_variant_access();
    return std::static_pointer_cast<T>(ref.object);
  }

  // The variant itself, or the variable a by-reference variant refers to.
  Variant& Deref() noexcept { return Type() == VarType::ByRef ? *Target() : *this; }
  const Variant& Deref() const noexcept { return Type() == VarType::ByRef ? *Target() : *this; }

 private:
  std::variant<std::monostate, std::int16_t, std::int32_t, double, bool, std::string, ObjectRef,
               Variant*>
      value_;
};

// Conversions for late-bound arguments, as automation servers apply them to
// declared parameter types. They follow one level of by-reference and return
// hr::TypeMismatch or hr::Overflow when the value does not fit.
//  - integer: empty is 0; a truth value is -1 or 0; a double is rounded half
//    to even; text is not converted.
//  - text: empty is ""; numbers are not converted.
//  - object of interface iid: empty is the nothing reference; an object
//    reference must carry the same tag.
HResult ToInt16(const Variant& v, std::int16_t& out) noexcept;
HResult ToText(const Variant& v, std::string& out);
HResult ToObject(const Variant& v, const Guid& iid, std::shared_ptr<void>& out) noexcept;

}  // namespace zuv::component
