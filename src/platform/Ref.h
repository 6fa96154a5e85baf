#pragma once
// Weak handles to scene objects and components.
//
// Every scene object and component carries a life token. Destroying it drops the token at once, so
// every Ref to it tests null from that moment on, although the memory is freed only at the end of
// the frame. Code outside the scene holds Refs, never owning pointers.
//
// Main thread only, like everything in the scene.
#include <concepts>
#include <cstddef>
#include <memory>

namespace quill::platform {

struct LifeToken {};

// Base of everything a Ref may point to.
class Living {
 public:
  Living() : life_(std::make_shared<LifeToken>()) {}
  Living(const Living&) = delete;
  Living& operator=(const Living&) = delete;

  bool IsAlive() const { return life_ != nullptr; }
  std::weak_ptr<LifeToken> LifeHandle() const { return life_; }

 protected:
  ~Living() = default;
  void EndLife() { life_.reset(); }

 private:
  std::shared_ptr<LifeToken> life_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT: a null handle converts implicitly, as a pointer would
  Ref(T* object) : object_(object) {  // NOLINT
    if (object != nullptr) life_ = object->LifeHandle();
  }
  template <class U>
    requires std::convertible_to<U*, T*>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}  // NOLINT

  // The object, or nullptr once it has been destroyed.
  T* Get() const { return life_.expired() ? nullptr : object_; }
  bool IsNull() const { return Get() == nullptr; }
  explicit operator bool() const { return !IsNull(); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }

  friend bool operator==(const Ref& a, std::nullptr_t) { return a.IsNull(); }
  template <class U>
  friend bool operator==(const Ref& a, const Ref<U>& b) {
    return a.Get() == b.Get();
  }

 private:
  T* object_ = nullptr;
  std::weak_ptr<LifeToken> life_;
};

}  // namespace quill::platform
