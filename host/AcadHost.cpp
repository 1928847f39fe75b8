/*
 * Reads entity members as one fixed type and turns failures into error numbers: the getters go
 * through GetMember and throw a HostError on another type, which FailureNumber maps back to its
 * number.
 */
#include "host/AcadHost.h"

#include <new>

namespace zuv::host {
namespace {
[[noreturn]] void ThrowTypeMismatch(std::string_view memberName) {
  throw HostError(err::TypeMismatch,
                  "Type mismatch reading member '" + std::string(memberName) + "'");
}
}  // namespace

int FailureNumber(std::exception_ptr failure) noexcept {
  // Rethrowing recovers the exception's type; failure must not be null.
  try {
    std::rethrow_exception(failure);
  } catch (const HostError& e) {
    return e.Number();
  } catch (const std::bad_alloc&) {
    return err::OutOfMemory;
  } catch (...) {
    return err::InvalidProcedureCall;
  }
}

Point AcadEntity::GetPoint(std::string_view memberName) const {
  MemberValue v = GetMember(memberName);
  if (auto* p = std::get_if<Point>(&v)) return *p;
  ThrowTypeMismatch(memberName);
}

std::int32_t AcadEntity::GetInteger(std::string_view memberName) const {
  MemberValue v = GetMember(memberName);
  // Nothing is converted: a member holding the text "5" is a mismatch, not 5.
  if (auto* i = std::get_if<std::int32_t>(&v)) return *i;
  ThrowTypeMismatch(memberName);
}

std::string_view AcadEntity::GetText(std::string_view memberName) const {
  MemberValue v = GetMember(memberName);
  // Copies only the view, so the characters must live outside v.
  if (auto* s = std::get_if<std::string_view>(&v)) return *s;
  ThrowTypeMismatch(memberName);
}

}  // namespace zuv::host
