// Results of component calls: 0 and positive values succeed, negative values
// fail. The numbers follow the customary values of in-process servers, so a
// result reads the same to every client.
#pragma once

#include <cstdint>
#include <string>

namespace zuv::component {

using HResult = std::int32_t;

namespace hr {
inline constexpr HResult Ok = 0;
inline constexpr HResult False = 1;  // success, answer "no"
inline constexpr HResult NotImplemented = static_cast<HResult>(0x80004001u);
inline constexpr HResult NoInterface = static_cast<HResult>(0x80004002u);
inline constexpr HResult Pointer = static_cast<HResult>(0x80004003u);
inline constexpr HResult Fail = static_cast<HResult>(0x80004005u);
inline constexpr HResult Unexpected = static_cast<HResult>(0x8000FFFFu);
inline constexpr HResult OutOfMemory = static_cast<HResult>(0x8007000Eu);
inline constexpr HResult InvalidArg = static_cast<HResult>(0x80070057u);
inline constexpr HResult NoAggregation = static_cast<HResult>(0x80040110u);
inline constexpr HResult ClassNotAvailable = static_cast<HResult>(0x80040111u);
inline constexpr HResult ClassNotRegistered = static_cast<HResult>(0x80040154u);
inline constexpr HResult InvalidProgId = static_cast<HResult>(0x800401F3u);
inline constexpr HResult DllNotFound = static_cast<HResult>(0x800401F8u);  // library missing or not loadable
inline constexpr HResult NotAComponent = static_cast<HResult>(0x800401F9u);  // entry points missing
inline constexpr HResult RegistryWrite = static_cast<HResult>(0x80040201u);  // registration not written
inline constexpr HResult UnknownName = static_cast<HResult>(0x80020006u);
inline constexpr HResult MemberNotFound = static_cast<HResult>(0x80020003u);
inline constexpr HResult BadParamCount = static_cast<HResult>(0x8002000Eu);
inline constexpr HResult TypeMismatch = static_cast<HResult>(0x80020005u);
inline constexpr HResult Overflow = static_cast<HResult>(0x8002000Au);
inline constexpr HResult Exception = static_cast<HResult>(0x80020009u);
}  // namespace hr

constexpr bool Succeeded(HResult r) noexcept { return r >= 0; }
constexpr bool Failed(HResult r) noexcept { return r < 0; }

// A short English description and the number in hexadecimal.
std::string DescribeResult(HResult r);

}  // namespace zuv::component
