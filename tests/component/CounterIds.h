// Identifiers of the test component library CounterComponent.
#pragma once

#include "platform/component/Guid.h"

namespace zuv::test {
inline constexpr component::Guid LIBID_Counter = component::MakeGuid("5C3E2E1A-0D6B-4B8C-9C41-7A0F3B6D2E11");
inline constexpr component::Guid CLSID_Counter = component::MakeGuid("5C3E2E1A-0D6B-4B8C-9C41-7A0F3B6D2E12");
}  // namespace zuv::test
