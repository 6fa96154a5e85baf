#pragma once
// A first-in first-out ring of owned objects that only allocates when it grows past its room.
// Not thread-safe: its owner guards it.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace quill {

template <class T>
class IdleQueue {
 public:
  explicit IdleQueue(std::size_t room) : slots_(room) {}

  std::size_t Size() const { return count_; }

  // REQUIRES: item is not none.
  void Push(std::unique_ptr<T> item) {
    if (count_ == slots_.size()) Grow();
    std::size_t tail = head_ + count_;
    if (tail >= slots_.size()) tail -= slots_.size();
    slots_[tail] = std::move(item);
    ++count_;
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
  void Grow() {
    std::vector<std::unique_ptr<T>> bigger(slots_.empty() ? 1 : slots_.size() * 2);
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
