// What a host program needs to drive the add-in ZUV_Vennrik17 knowing only
// its programmatic identifier: registration, creation, and AppCommand by
// early binding (the typed interface) or late binding (by name).
//
//   zuv::component::EnsureAddinRegistered("/path/libZUV_Vennrik17.so");
//   auto addin = zuv::component::CreateAddin();           // throws ComponentError
//   std::shared_ptr<zuv::host::AcadApplication> app = ...;
//   std::string command = "#START_DLG";
//   std::int16_t modal = 0;
//   std::int16_t result = addin->AppCommand(app, command, modal);      // early
//   result = zuv::component::AppCommandByName(*addin, app, "#UNLOAD_DLL", 0);  // late
//   addin.reset();
//   zuv::component::FreeUnusedLibraries();   // unloads once no dialog is open
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/ZUV_Vennrik17.h"
#include "platform/component/Client.h"

namespace zuv::component {

// Registers the library unless ZUV_Vennrik17.Application is registered to an
// existing library file. True when it registered.
bool EnsureAddinRegistered(const std::filesystem::path& library);

// A new Application through its programmatic identifier.
Ref<host::_Application> CreateAddin();

// AppCommand called by name through the dispatch interface, AcadApp passed by
// reference (it comes back empty when the call leaves no dialog held).
// Throws ComponentError when the call cannot be made; failures of the
// command itself are the result.
std::int16_t AppCommandByName(Dispatch& addin, std::shared_ptr<host::AcadApplication>& AcadApp,
                              const std::string& CommandString, std::int16_t StartModal);

}  // namespace zuv::component
