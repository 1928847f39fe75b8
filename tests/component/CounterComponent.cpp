// A minimal component library for the component layer's tests: class
// Counter (programmatic identifier ZuvTest.Counter) with the late-bound
// method Add(amount) that returns the running total.
#include <atomic>
#include <new>

#include "platform/component/Dispatch.h"
#include "platform/component/Entry.h"
#include "platform/component/Registry.h"
#include "platform/component/Server.h"
#include "tests/component/CounterIds.h"

namespace {

using namespace zuv::component;

// Provides a library that the client tests register, load, call and unload through its four
// exported functions. A Counter starts with one reference, deletes itself when the last one is
// released, and carries a LiveObject member for its whole lifetime. Late-bound calls take two
// steps: GetIDsOfNames turns the name into the number 1, and Invoke accepts only that number,
// converts its single argument to 16 bits and adds it to the total. A failed conversion leaves the
// total as it was.
class Counter final : public Dispatch {
 public:
  HResult QueryInterface(const Guid& iid, void** object) override {
    if (!object) return hr::Pointer;
    if (iid == Unknown::Iid || iid == Dispatch::Iid) {
      *object = static_cast<Dispatch*>(this);
      AddRef();
      return hr::Ok;
    }
    *object = nullptr;
    return hr::NoInterface;
  }
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    // The new count is kept in a local because refs_ no longer exists after the delete.
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HResult GetTypeInfoCount(std::uint32_t* count) override {
    *count = 0;
    return hr::Ok;
  }
  HResult GetIDsOfNames(std::span<const std::string_view> names, std::span<DispId> ids) override {
    if (names.size() != 1 || ids.size() < 1) return hr::InvalidArg;
    ids[0] = SameMemberName(names[0], "Add") ? 1 : dispatch::UnknownId;
    return ids[0] == 1 ? hr::Ok : hr::UnknownName;
  }
  HResult Invoke(DispId member, std::uint16_t, std::span<Variant> args, Variant* result,
                 ExceptionInfo*, std::uint32_t* argError) override {
    if (member != 1) return hr::MemberNotFound;
    if (args.size() != 1) return hr::BadParamCount;
    std::int16_t amount = 0;
    if (const HResult r = ToInt16(args[0], amount); Failed(r)) {
      // Positions count from 0, and the single argument is the only one that can be at fault.
      if (argError) *argError = 0;
      return r;
    }
    total_ += amount;
    if (result) *result = Variant(total_);
    return hr::Ok;
  }

 private:
  std::atomic<std::uint32_t> refs_{1};
  std::int32_t total_ = 0;
  LiveObject live_;
};

ServerRegistration Registration(std::string path) {
  ServerRegistration reg;
  reg.libraryPath = std::move(path);
  reg.typeLib = zuv::test::LIBID_Counter;
  reg.typeLibName = "ZuvTest";
  reg.typeLibVersion = "1.0";
  reg.classes.push_back({zuv::test::CLSID_Counter, "Counter", "ZuvTest.Counter", "Apartment"});
  return reg;
}

}  // namespace

ZUV_COMPONENT_ENTRY HResult DllGetClassObject(const Guid* clsid, const Guid* iid, void** object) {
  if (!clsid || !iid || !object) return hr::Pointer;
  *object = nullptr;
  if (*clsid != zuv::test::CLSID_Counter) return hr::ClassNotAvailable;
  return ClassFactoryOf<Counter>::Instance().QueryInterface(*iid, object);
}

ZUV_COMPONENT_ENTRY HResult DllCanUnloadNow() { return ModuleCount::Value() == 0 ? hr::Ok : hr::False; }

ZUV_COMPONENT_ENTRY HResult DllRegisterServer() {
  try {
    // The function passes its own address, which lies inside this library, so the path is found
    // without being built in.
    return WriteRegistration(Registration(LibraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer))));
  } catch (...) {
    return hr::Fail;
  }
}

ZUV_COMPONENT_ENTRY HResult DllUnregisterServer() {
  try {
    // The path stays empty because removal works from the identifiers.
    return RemoveRegistration(Registration({}));
  } catch (...) {
    return hr::Fail;
  }
}
