#pragma once
// Base of a process-wide plain object: `class X : public Singleton<X>`, with a public
// parameterless constructor. X::instance() creates it on first use and calls Init once;
// X::Release() forgets it (Dispose is not called: dispose first if needed), so the next instance()
// builds a new one. Main thread only.
#include <memory>

namespace quill {

template <class T>
class Singleton {
 public:
  virtual ~Singleton() = default;

  static T& instance() {
    if (!m_instance) {
      m_instance = std::make_unique<T>();
      static_cast<Singleton*>(m_instance.get())->Init();  // Init may be protected in T
    }
    return *m_instance;
  }

  static void Release() {
    if (m_instance) m_instance.reset();
  }

 protected:
  Singleton() = default;
  virtual void Init() {}
  virtual void Dispose() = 0;

  inline static std::unique_ptr<T> m_instance;
};

}  // namespace quill
