// Reference-counted interfaces: the base interface every component object
// implements, the class factory, and the smart pointer that holds them.
//
// Interfaces are C++ abstract classes without data; objects are shared
// between a client and a component library through their virtual tables, so
// both sides must be built with the same compiler ABI (here: g++ / clang on
// Linux, libstdc++). An interface names its identifier as the static member
// Iid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/component/Guid.h"
#include "platform/component/Result.h"

namespace zuv::component {

class Unknown {
 public:
  static constexpr Guid Iid = MakeGuid("00000000-0000-0000-C000-000000000046");

  // Stores an added reference to the interface iid in *object, or null and
  // hr::NoInterface when the object does not implement it.
  virtual HResult QueryInterface(const Guid& iid, void** object) = 0;
  virtual std::uint32_t AddRef() = 0;
  // Drops a reference; the object destroys itself with the last one.
  virtual std::uint32_t Release() = 0;

 protected:
  ~Unknown() = default;
};

class ClassFactory : public Unknown {
 public:
  static constexpr Guid Iid = MakeGuid("00000001-0000-0000-C000-000000000046");

  // A new object of the factory's class, as interface iid. outer must be null
  // (no aggregation).
  virtual HResult CreateInstance(Unknown* outer, const Guid& iid, void** object) = 0;
  // While locked, the library answers "no" to the unload query.
  virtual HResult LockServer(bool lock) = 0;

 protected:
  ~ClassFactory() = default;
};

// Holds one reference to an interface.
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  // Adds a reference to p.
  explicit Ref(T* p) noexcept : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& other) noexcept : Ref(other.p_) {}
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() { reset(); }

  // Takes over a reference the caller already owns (an out-parameter).
  static Ref Adopt(T* p) noexcept {
    Ref r;
    r.p_ = p;
    return r;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Gives up the reference without releasing it.
  T* detach() noexcept { return std::exchange(p_, nullptr); }
  // Releases the held reference and returns the slot for an out-parameter.
  void** put() noexcept {
    reset();
    return reinterpret_cast<void**>(&p_);
  }

  // The object's interface U, or an empty reference when it has none.
  template <class U>
  Ref<U> As() const noexcept {
    Ref<U> r;
    if (p_) p_->QueryInterface(U::Iid, r.put());
    return r;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace zuv::component
