#pragma once
// A first-in first-out ring of owned objects. It allocates only in Reserve (which doubles its
// room, so a pool grows a handful of times in its life); pushing never allocates or throws.
// Not thread-safe: its owner guards it.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace quill {

template <class T>
class IdleQueue {
 public:
  explicit IdleQueue(std::size_t room) : slots_(room) {}

  std::size_t Size() const { return count_; }
  std::size_t Room() const { return slots_.size(); }

  // Grows the room to at least `room` objects now, so that that many pushes will not allocate.
  // False, with the room unchanged, when memory runs out.
  bool Reserve(std::size_t room) noexcept {
    if (room <= slots_.size()) return true;
    std::size_t bigger = slots_.empty() ? 1 : slots_.size();
    while (bigger < room) bigger *= 2;
    try {
      Resize(bigger);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Appends `items` in order, taking ownership of each, without ever allocating.
  // REQUIRES: no item is none, each is a T, and Size() + count <= Room() (see Reserve).
  template <class Base>
  void PushInRoom(Base* const* items, std::size_t count) noexcept {
    std::unique_ptr<T>* slots = slots_.data();
    const std::size_t room = slots_.size();
    std::size_t tail = head_ + count_;
    if (tail >= room) tail -= room;
    for (std::size_t i = 0; i < count; ++i) {
      slots[tail].reset(static_cast<T*>(items[i]));
      if (++tail == room) tail = 0;
    }
    count_ += count;
  }

  // The oldest object; none when empty.
  std::unique_ptr<T> Pop() {
    if (count_ == 0) return nullptr;
    std::unique_ptr<T> item = std::move(slots_[head_]);
    if (++head_ == slots_.size()) head_ = 0;
    --count_;
    return item;
  }

  void Swap(IdleQueue& other) noexcept {
    slots_.swap(other.slots_);
    std::swap(head_, other.head_);
    std::swap(count_, other.count_);
  }

 private:
  // REQUIRES: room >= count_.
  void Resize(std::size_t room) {
    std::vector<std::unique_ptr<T>> bigger(room);
    for (std::size_t i = 0; i < count_; ++i) bigger[i] = TakeAt(i);
    slots_.swap(bigger);
    head_ = 0;
  }

  std::unique_ptr<T> TakeAt(std::size_t offset) {
    std::size_t at = head_ + offset;
    if (at >= slots_.size()) at -= slots_.size();
    return std::move(slots_[at]);
  }

  std::vector<std::unique_ptr<T>> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace quill
