// The four C entry points every component library exports, and their types
// as a client looks them up.
//
//   HResult DllGetClassObject(const Guid* clsid, const Guid* iid, void** object)
//       the class factory of clsid as interface iid (hr::ClassNotAvailable
//       for a class the library does not serve)
//   HResult DllCanUnloadNow()      hr::Ok when no object of the library is
//                                  alive, else hr::False
//   HResult DllRegisterServer()    writes the library's registration
//   HResult DllUnregisterServer()  removes it
//
// A library defines them with ZUV_COMPONENT_ENTRY and links with the version
// script component.map (zuv_component_library() in CMake), so that nothing
// else of it is visible to the loader. None of them may throw.
#pragma once

#include "platform/component/Guid.h"
#include "platform/component/Result.h"

#define ZUV_COMPONENT_ENTRY extern "C" __attribute__((visibility("default")))

namespace zuv::component {

using DllGetClassObjectFn = HResult (*)(const Guid* clsid, const Guid* iid, void** object);
using DllCanUnloadNowFn = HResult (*)();
using DllRegisterServerFn = HResult (*)();
using DllUnregisterServerFn = HResult (*)();

}  // namespace zuv::component
