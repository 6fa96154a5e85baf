#pragma once
// Base of every asynchronous operation of the content system: advanced once per frame by its owner,
// polled for IsDone and Progress, released with Dispose.
//
// A routine waits for one by naming it: `co_await *operation;` (or the pointer) stays suspended
// while IsDone() is false. Waiting never calls Update; only the owner advances the operation.
// Main thread only.
namespace quill {

class ResourceAsyncOperation {
 public:
  virtual ~ResourceAsyncOperation() = default;

  virtual void Update() = 0;
  virtual bool IsDone() const = 0;
  // A fraction from 0 to 1.
  virtual float Progress() const = 0;
  virtual void Dispose() {}

  bool isDone() const { return IsDone(); }
  float progress() const { return Progress(); }

  // The iterator protocol of step-wise waits: "keep waiting" exactly while not done. Taking a step
  // never changes the operation.
  bool MoveNext() const { return !IsDone(); }
  const void* Current() const { return nullptr; }
  void Reset() {}
};

}  // namespace quill
