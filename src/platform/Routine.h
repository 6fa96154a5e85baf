#pragma once
// Step-wise routines: C++20 coroutines that the engine resumes frame by frame.
//
// A function returning Routine is a routine. Calling it runs the body at once, synchronously, up to
// its first wait that is not already satisfied; from then on the engine resumes it when what it
// waits for is done. Hand the Routine to Component::StartRoutine so that it is resumed and stopped
// with its component; a Routine dropped without being started or awaited is stopped on the spot.
//
// Waits (`co_await ...`):
//   NextFrame{}          resumes in the routine phase of the next frame
//   WaitSeconds{s}       resumes in the first routine phase, a frame later at least, at which game
//                        (scaled) time has advanced by s; with time scale 0 it never resumes
//   WaitFixedStep{}      resumes right after the next fixed step
//   WaitUntil{pred}      continues at once if pred() holds, else resumes in the first later routine
//                        phase in which it holds
//   op (anything with IsDone(), by reference, pointer or smart pointer)
//                        like WaitUntil{op.IsDone()}; the routine never advances the operation
//   another Routine      (by value) the child runs inside this routine; this routine continues in
//                        the same step in which the child ends; a failure of the child fails this
//                        routine too
//   RoutineHandle        waits until that started routine has ended or been stopped
//
// An exception escaping a routine ends it and is written to the log stream as an exception.
// Main thread only.
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace quill::platform {

struct NextFrame {};
struct WaitSeconds {
  double seconds = 0;
};
struct WaitFixedStep {};
struct WaitUntil {
  std::function<bool()> condition;
};

template <class T>
concept Pollable = requires(const T& op) {
  { op.IsDone() } -> std::convertible_to<bool>;
};

namespace detail {
struct RoutineEntry;
class RoutinePromise;
using RoutineCoroutine = std::coroutine_handle<RoutinePromise>;
}  // namespace detail

// Shared state of a started routine, seen by every handle to it.
struct RoutineStatus {
  bool done = false;                      // ended, failed or stopped
  detail::RoutineEntry* entry = nullptr;  // the running entry; null once done
};

// A handle to a started routine: test whether it has ended, stop it, or wait for it.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineStatus> status) : status_(std::move(status)) {}
  // True once the routine has ended or been stopped; also true for an empty handle.
  bool IsDone() const { return status_ == nullptr || status_->done; }
  const std::shared_ptr<RoutineStatus>& Status() const { return status_; }

 private:
  std::shared_ptr<RoutineStatus> status_;
};

class Routine {
 public:
  using promise_type = detail::RoutinePromise;

  Routine() = default;
  explicit Routine(detail::RoutineCoroutine coroutine) : coroutine_(coroutine) {}
  Routine(Routine&& other) noexcept : coroutine_(std::exchange(other.coroutine_, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  ~Routine();

  // True when the body has run to its end or failed; also true for an empty Routine.
  bool IsDone() const;
  // Rethrows what ended the body, if an exception did.
  void RethrowIfFailed() const;
  detail::RoutineCoroutine Coroutine() const { return coroutine_; }

 private:
  detail::RoutineCoroutine coroutine_;
};

namespace detail {

enum class WaitKind : uint8_t { None, Frame, Seconds, FixedStep, Condition, Child };
enum class Phase : uint8_t { Frame, FixedStep };

struct WaitState {
  WaitKind kind = WaitKind::None;
  uint64_t frame = 0;       // frame in which the wait began
  uint64_t fixedStep = 0;   // fixed steps run when the wait began
  double until = 0;         // Seconds: game time at which the wait ends
  std::function<bool()> condition;
  RoutineCoroutine child;   // Child: the routine run inside this one (owned by the awaiter)
};

// Stamps a wait with the engine's current frame and time.
void BeginWait(WaitState& wait, double seconds);

struct WaitAwaiter {
  WaitKind kind;
  double seconds = 0;
  std::function<bool()> condition;

  bool await_ready() const { return kind == WaitKind::Condition && condition(); }
  void await_suspend(RoutineCoroutine coroutine);
  void await_resume() const noexcept {}
};

struct ChildAwaiter {
  Routine child;

  bool await_ready() const { return child.IsDone(); }
  void await_suspend(RoutineCoroutine coroutine);
  void await_resume() const { child.RethrowIfFailed(); }
};

template <class T>
const auto& Deref(const T& op) {
  if constexpr (requires { *op; }) {
    return *op;
  } else {
    return op;
  }
}

class RoutinePromise {
 public:
  Routine get_return_object() { return Routine(RoutineCoroutine::from_promise(*this)); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept {
    finished = true;
    return {};
  }
  void return_void() noexcept {}
  void unhandled_exception() noexcept { failure = std::current_exception(); }

  WaitAwaiter await_transform(NextFrame) { return {WaitKind::Frame, 0, nullptr}; }
  WaitAwaiter await_transform(WaitSeconds w) { return {WaitKind::Seconds, w.seconds, nullptr}; }
  WaitAwaiter await_transform(WaitFixedStep) { return {WaitKind::FixedStep, 0, nullptr}; }
  WaitAwaiter await_transform(WaitUntil w) {
    return {WaitKind::Condition, 0, std::move(w.condition)};
  }
  WaitAwaiter await_transform(RoutineHandle handle) {
    return {WaitKind::Condition, 0, [h = std::move(handle)] { return h.IsDone(); }};
  }
  ChildAwaiter await_transform(Routine&& child) { return {std::move(child)}; }
  ChildAwaiter await_transform(Routine& child) = delete;  // a child routine is awaited by value

  // Asynchronous operations: polled, never advanced. The operation outlives the wait because it is
  // either the caller's object or a temporary of the co_await expression.
  template <class Op>
    requires(!std::same_as<std::remove_cvref_t<Op>, Routine> &&
             (Pollable<std::remove_cvref_t<Op>> ||
              Pollable<std::remove_cvref_t<decltype(*std::declval<Op&>())>>))
  WaitAwaiter await_transform(Op&& op) {
    const auto* target = &Deref(op);
    return {WaitKind::Condition, 0, [target] { return target->IsDone(); }};
  }

  WaitState wait;
  bool finished = false;
  std::exception_ptr failure;
};

// Resumes the routine if what it waits for is done in this phase. Returns true once it has ended.
bool Step(RoutineCoroutine coroutine, Phase phase);

}  // namespace detail
}  // namespace quill::platform
