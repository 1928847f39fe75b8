/*
 * Turns a result number into text for messages: a phrase chosen by exact value, then the number
 * itself, so a result with no phrase of its own can still be identified.
 */
#include "platform/component/Result.h"

#include <cstdio>

namespace zuv::component {

namespace {
const char* Text(HResult r) {
  switch (r) {
    case hr::Ok: return "success";
    case hr::False: return "success (false)";
    case hr::NotImplemented: return "not implemented";
    case hr::NoInterface: return "interface not supported";
    case hr::Pointer: return "null pointer argument";
    case hr::Fail: return "unspecified failure";
    case hr::Unexpected: return "unexpected failure";
    case hr::OutOfMemory: return "out of memory";
    case hr::InvalidArg: return "invalid argument";
    case hr::NoAggregation: return "class does not support aggregation";
    case hr::ClassNotAvailable: return "class not available from this library";
    case hr::ClassNotRegistered: return "class not registered";
    case hr::InvalidProgId: return "programmatic identifier not registered";
    case hr::DllNotFound: return "component library not found or not loadable";
    case hr::NotAComponent: return "library lacks the component entry points";
    case hr::RegistryWrite: return "component registry could not be written";
    case hr::UnknownName: return "unknown member name";
    case hr::MemberNotFound: return "member not found";
    case hr::BadParamCount: return "wrong number of arguments";
    case hr::TypeMismatch: return "argument type mismatch";
    case hr::Overflow: return "argument out of range";
    case hr::Exception: return "the member reported a failure";
    // Any other result is judged by its sign alone: 2 reads as success, an unlisted negative
    // number as failure.
    default: return Succeeded(r) ? "success" : "failure";
  }
}
}  // namespace

std::string DescribeResult(HResult r) {
  // Holds 0x, eight digits and the terminating null, 11 characters in all.
  char num[16];
  // The X format expects an unsigned value; the cast keeps the bits, so the text for
  // hr::ClassNotRegistered ends in (0x80040154).
  std::snprintf(num, sizeof num, "0x%08X", static_cast<unsigned>(r));
  return std::string(Text(r)) + " (" + num + ")";
}

}  // namespace zuv::component
