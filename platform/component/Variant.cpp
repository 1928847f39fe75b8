/*
 * Converts late-bound arguments to 16-bit integers, text or objects. Each conversion first goes
 * through Value to reach the real value, then decides by its type; out is written only on success,
 * so a failed call leaves it unchanged.
 */
#include "platform/component/Variant.h"

#include <cmath>
#include <limits>

namespace zuv::component {

namespace {
// A by-reference variant must refer to a value, not to another reference.
const Variant* Value(const Variant& v) noexcept {
  // Deref follows one reference, so a by-reference variant still here means a chain, which is
  // refused.
  const Variant& d = v.Deref();
  if (d.Type() == VarType::ByRef) return nullptr;
  return &d;
}
}  // namespace

HResult ToInt16(const Variant& v, std::int16_t& out) noexcept {
  const Variant* d = Value(v);
  if (!d) return hr::TypeMismatch;
  std::int32_t wide = 0;
  switch (d->Type()) {
    case VarType::Empty: wide = 0; break;
    case VarType::Int16: wide = d->Int16(); break;
    case VarType::Int32: wide = d->Int32(); break;
    case VarType::Bool: wide = d->Bool() ? -1 : 0; break;
    case VarType::Double: {
      const double x = d->Double();
      if (!std::isfinite(x)) return hr::Overflow;
      const double r = std::nearbyint(x);  // default rounding: half to even
      // Checked after rounding and before the cast, which is undefined for values outside 32 bits:
      // 32767.4 becomes 32767, while 32767.5 rounds to 32768 and overflows.
      if (r < std::numeric_limits<std::int16_t>::min() || r > std::numeric_limits<std::int16_t>::max())
        return hr::Overflow;
      wide = static_cast<std::int32_t>(r);
      break;
    }
    default: return hr::TypeMismatch;
  }
  // Matters for 32-bit integers: 40000 overflows here, while the other types already fit.
  if (wide < std::numeric_limits<std::int16_t>::min() || wide > std::numeric_limits<std::int16_t>::max())
    return hr::Overflow;
  out = static_cast<std::int16_t>(wide);
  return hr::Ok;
}

HResult ToText(const Variant& v, std::string& out) {
  const Variant* d = Value(v);
  if (!d) return hr::TypeMismatch;
  if (d->Type() == VarType::Empty) {
    out.clear();
    return hr::Ok;
  }
  if (d->Type() != VarType::Text) return hr::TypeMismatch;
  out = d->Text();
  return hr::Ok;
}

HResult ToObject(const Variant& v, const Guid& iid, std::shared_ptr<void>& out) noexcept {
  const Variant* d = Value(v);
  if (!d) return hr::TypeMismatch;
  if (d->Type() == VarType::Empty) {
    out.reset();
    return hr::Ok;
  }
  // A matching tag with a null pointer passes and yields null, like an empty variant.
  if (d->Type() != VarType::Object || d->Object().iid != iid) return hr::TypeMismatch;
  out = d->Object().object;
  return hr::Ok;
}

}  // namespace zuv::component
