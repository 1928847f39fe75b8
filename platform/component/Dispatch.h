// Late binding: members found by name and called with variant arguments.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/component/Unknown.h"
#include "platform/component/Variant.h"

namespace zuv::component {

using DispId = std::int32_t;

namespace dispatch {
inline constexpr DispId UnknownId = -1;
// Invoke flags.
inline constexpr std::uint16_t Method = 1;
inline constexpr std::uint16_t PropertyGet = 2;
inline constexpr std::uint16_t PropertyPut = 4;
inline constexpr std::uint16_t PropertyPutRef = 8;
}  // namespace dispatch

// What a member reports when it fails with hr::Exception.
struct ExceptionInfo {
  std::int32_t code = 0;
  std::string source;
  std::string description;
};

class Dispatch : public Unknown {
 public:
  static constexpr Guid Iid = MakeGuid("00020400-0000-0000-C000-000000000046");

  // The number of type information objects; this layer has none, so 0.
  virtual HResult GetTypeInfoCount(std::uint32_t* count) = 0;
  // The identifier of each name (ASCII case-insensitive). Unknown names get
  // dispatch::UnknownId and the result hr::UnknownName.
  virtual HResult GetIDsOfNames(std::span<const std::string_view> names, std::span<DispId> ids) = 0;
  // Calls member with the arguments in declaration order (first parameter
  // first); trailing optional arguments may be left out. An argument made with
  // Variant::ByRef lets the member change the caller's variable. result and
  // exception may be null; argError receives the position of a rejected
  // argument.
  virtual HResult Invoke(DispId member, std::uint16_t flags, std::span<Variant> args,
                         Variant* result, ExceptionInfo* exception, std::uint32_t* argError) = 0;

 protected:
  ~Dispatch() = default;
};

// ASCII case-insensitive comparison of member names.
bool SameMemberName(std::string_view a, std::string_view b) noexcept;

}  // namespace zuv::component
