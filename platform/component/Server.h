// Building blocks of a component library (the server side): the count of live
// objects behind the unload query, a class factory, and the library's own
// path for its registration.
//
// A component library exports four C entry points (see Entry.h). This static
// library is linked into each component library, so each has its own count.
#pragma once

#include <atomic>
#include <new>
#include <string>

#include "platform/component/Unknown.h"

namespace zuv::component {

// Live objects and locks of this library. The unload query answers yes only
// at 0.
class ModuleCount {
 public:
  static void Add() noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
  static void Remove() noexcept { count_.fetch_sub(1, std::memory_order_relaxed); }
  static long Value() noexcept { return count_.load(std::memory_order_relaxed); }

 private:
  static inline std::atomic<long> count_{0};
};

// A member that counts its owner for the lifetime of the owner.
struct LiveObject {
  LiveObject() noexcept { ModuleCount::Add(); }
  LiveObject(const LiveObject&) noexcept { ModuleCount::Add(); }
  LiveObject& operator=(const LiveObject&) noexcept { return *this; }
  ~LiveObject() { ModuleCount::Remove(); }
};

// The class factory of T, one static instance per class. T is default
// constructible, starts with one reference and implements QueryInterface.
// Every reference handed out and every lock counts as a live object.
template <class T>
class ClassFactoryOf final : public ClassFactory {
 public:
  static ClassFactoryOf& Instance() noexcept {
    static ClassFactoryOf factory;
    return factory;
  }

  HResult QueryInterface(const Guid& iid, void** object) override {
    if (!object) return hr::Pointer;
    if (iid == Unknown::Iid || iid == ClassFactory::Iid) {
      *object = static_cast<ClassFactory*>(this);
      AddRef();
      return hr::Ok;
    }
    *object = nullptr;
    return hr::NoInterface;
  }
  std::uint32_t AddRef() override {
    ModuleCount::Add();
    return refs_.fetch_add(1) + 1;
  }
  std::uint32_t Release() override {
    ModuleCount::Remove();
    return refs_.fetch_sub(1) - 1;  // static: never destroyed here
  }

  HResult CreateInstance(Unknown* outer, const Guid& iid, void** object) override {
    if (!object) return hr::Pointer;
    *object = nullptr;
    if (outer) return hr::NoAggregation;
    T* created = nullptr;
    try {
      created = new T();
    } catch (const std::bad_alloc&) {
      return hr::OutOfMemory;
    } catch (...) {
      return hr::Fail;
    }
    const HResult r = created->QueryInterface(iid, object);
    created->Release();
    return r;
  }
  HResult LockServer(bool lock) override {
    if (lock) {
      locks_.fetch_add(1);
      ModuleCount::Add();
      return hr::Ok;
    }
    // An unlock without a lock would make the count wrong.
    long held = locks_.load();
    do {
      if (held == 0) return hr::Unexpected;
    } while (!locks_.compare_exchange_weak(held, held - 1));
    ModuleCount::Remove();
    return hr::Ok;
  }

 private:
  ClassFactoryOf() = default;
  std::atomic<std::uint32_t> refs_{0};
  std::atomic<long> locks_{0};
};

// The absolute path of the shared object that holds address (a function or
// variable of the calling library). Empty when the loader does not know it.
std::string LibraryPathOf(const void* address);

}  // namespace zuv::component
