#pragma once
// Registering native classes, enumerations and their members in a State.
//
//   lua::Class<Counter>(state, "Demo.Counter")   // global Demo.Counter (nested tables as needed)
//       .Constructor<>()                         // Demo.Counter.New() and Demo.Counter()
//       .Constructor<int>()                      // an overload by argument count/type
//       .Method("Add", &Counter::Add)            // counter:Add(5)
//       .Method("Add", &Counter::AddTwo)         // overloads are tried in registration order
//       .Method("Describe", [](const Counter& c) { return c.Text(); })
//       .Property("Total", &Counter::Total, &Counter::SetTotal)   // counter.Total, counter.Total = 3
//       .Field("label", &Counter::label)
//       .Static("Sum", &Counter::Sum)            // Demo.Counter.Sum(1, 2)
//       .StaticField("created", &Counter::created)
//       .Constant("MAX", 10)
//       .Singleton(&Counter::Instance);          // Demo.Counter.Instance
//
// Each registration takes a last, optional lua::Doc (Doc.h): what the member does for a script
// author and, for a function, its parameters' names; the class's own line is the third argument
// of Class. The API reference and the editor annotations are written from them.
//
// Methods take the object as their receiver (obj:Method(...)); statics do not (Class.Static(...)).
// Reading an unknown member gives nil; assigning to an unknown or read-only member is an error.
// Base<B>() makes B's members reachable through the class and lets its objects pass where a B is
// expected; B must be registered (with its members) first. Members resolve through the first base.
// Registering the same class again adds to it. Names passed here are copied.
//
// Main thread only; register before scripts run.
#include <lua.hpp>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/lua/Core.h"
#include "platform/lua/Invoke.h"
#include "platform/lua/State.h"

namespace quill::platform::lua {

class ClassBuilder {
 protected:
  ClassBuilder(State& state, ClassInfo* cls, std::string_view path, std::string_view description);

  std::string MemberName(std::string_view member, bool method) const;
  void SetDescription(std::string_view description);
  void AddMethod(std::string_view name, std::unique_ptr<Callable> callable, lua_CFunction single,
                 Doc doc);
  void AddStatic(std::string_view name, std::unique_ptr<Callable> callable, lua_CFunction single,
                 Doc doc);
  void AddRawMethod(std::string_view name, lua_CFunction function, Doc doc);
  void AddRawStatic(std::string_view name, lua_CFunction function, Doc doc);
  void AddProperty(std::string_view name, std::unique_ptr<Callable> getter, lua_CFunction getterFn,
                   std::unique_ptr<Callable> setter, lua_CFunction setterFn, bool isStatic, Doc doc);
  // Sets class-table field `name` to the value on top of the stack, which is popped.
  void AddConstant(std::string_view name, Doc doc);
  void AddBase(ClassInfo* base, void* (*up)(void*));

  template <class C>
  static lua_CFunction TrampolineOf(const std::unique_ptr<C>&) {
    return &Trampoline<C>;
  }

  lua_State* L_;
  ClassInfo* cls_;
};

template <class T>
class Class : ClassBuilder {
 public:
  // `description`: the class's one line for the reference (kept from the first registration
  // that gives one).
  Class(State& state, std::string_view path, std::string_view description = {})
      : ClassBuilder(state, ClassOf<T>(state.Raw()), path, description) {}

  // The class's one line, for a Class made by a helper that takes none (kept from the first
  // registration that gives one, like the constructor's).
  Class& Summary(std::string_view description) {
    SetDescription(description);
    return *this;
  }

  template <class F>
  Class& Method(std::string_view name, F f, Doc doc = {}) {
    auto callable = MakeMethodCallable<F, T>(std::move(f), MemberName(name, true), CallKind::Method);
    lua_CFunction single = TrampolineOf(callable);
    AddMethod(name, std::move(callable), single, std::move(doc));
    return *this;
  }
  // A lua_CFunction receiving the object as argument 1, for what the generated binding cannot say.
  Class& RawMethod(std::string_view name, lua_CFunction f, Doc doc = {}) {
    AddRawMethod(name, f, std::move(doc));
    return *this;
  }

  template <class G>
  Class& Property(std::string_view name, G getter, Doc doc = {}) {
    auto get = MakeMethodCallable<G, T>(std::move(getter), MemberName(name, false), CallKind::Getter);
    lua_CFunction getFn = TrampolineOf(get);
    AddProperty(name, std::move(get), getFn, nullptr, nullptr, false, std::move(doc));
    return *this;
  }
  template <class G, class S>
    requires(!std::is_convertible_v<S, Doc>)
  Class& Property(std::string_view name, G getter, S setter, Doc doc = {}) {
    auto get = MakeMethodCallable<G, T>(std::move(getter), MemberName(name, false), CallKind::Getter);
    auto set = MakeMethodCallable<S, T>(std::move(setter), MemberName(name, false), CallKind::Setter);
    lua_CFunction getFn = TrampolineOf(get);
    lua_CFunction setFn = TrampolineOf(set);
    AddProperty(name, std::move(get), getFn, std::move(set), setFn, false, std::move(doc));
    return *this;
  }

  // A data member; read-only when it is const.
  template <class M, class C>
  Class& Field(std::string_view name, M C::*member, Doc doc = {}) {
    static_assert(std::is_base_of_v<C, T>, "the field belongs to another class");
    auto getter = [member](const T& object) -> const M& { return object.*member; };
    if constexpr (std::is_const_v<M>) {
      return Property(name, getter, std::move(doc));
    } else {
      return Property(
          name, getter, [member](T& object, M value) { object.*member = std::move(value); },
          std::move(doc));
    }
  }

  template <class F>
  Class& Static(std::string_view name, F f, Doc doc = {}) {
    auto callable = MakeStaticCallable(std::move(f), MemberName(name, false), CallKind::Static);
    lua_CFunction single = TrampolineOf(callable);
    AddStatic(name, std::move(callable), single, std::move(doc));
    return *this;
  }
  Class& RawStatic(std::string_view name, lua_CFunction f, Doc doc = {}) {
    AddRawStatic(name, f, std::move(doc));
    return *this;
  }

  template <class G>
  Class& StaticProperty(std::string_view name, G getter, Doc doc = {}) {
    auto get = MakeStaticCallable(std::move(getter), MemberName(name, false), CallKind::Static);
    lua_CFunction getFn = TrampolineOf(get);
    AddProperty(name, std::move(get), getFn, nullptr, nullptr, true, std::move(doc));
    return *this;
  }
  template <class G, class S>
    requires(!std::is_convertible_v<S, Doc>)
  Class& StaticProperty(std::string_view name, G getter, S setter, Doc doc = {}) {
    auto get = MakeStaticCallable(std::move(getter), MemberName(name, false), CallKind::Static);
    auto set =
        MakeStaticCallable(std::move(setter), MemberName(name, false), CallKind::StaticSetter);
    lua_CFunction getFn = TrampolineOf(get);
    lua_CFunction setFn = TrampolineOf(set);
    AddProperty(name, std::move(get), getFn, std::move(set), setFn, true, std::move(doc));
    return *this;
  }
  // A static data member (or any variable that outlives the state); read-only when const.
  template <class V>
  Class& StaticField(std::string_view name, V* variable, Doc doc = {}) {
    auto getter = [variable]() -> const V& { return *variable; };
    if constexpr (std::is_const_v<V>) {
      return StaticProperty(name, getter, std::move(doc));
    } else {
      return StaticProperty(
          name, getter, [variable](V value) { *variable = std::move(value); }, std::move(doc));
    }
  }
  // A value copied into the class table once.
  template <class V>
  Class& Constant(std::string_view name, const V& value, Doc doc = {}) {
    lua::Push(L_, value);
    AddConstant(name, std::move(doc));
    return *this;
  }

  // X.Instance: the object `instance()` returns, on every read.
  template <class F>
  Class& Singleton(F instance, Doc doc = "the one instance, created on first use") {
    return StaticProperty("Instance", std::move(instance), std::move(doc));
  }

  // X.New(args) and X(args): a Value class built in place, a Shared class by make_shared.
  template <class... A>
  Class& Constructor(Doc doc = {}) {
    if constexpr (kOwnership<T> == Ownership::Value) {
      return Factory([](A... args) { return T(std::forward<A>(args)...); }, std::move(doc));
    } else {
      static_assert(kOwnership<T> == Ownership::Shared,
                    "scene objects and borrowed objects are not constructed by scripts");
      return Factory([](A... args) { return std::make_shared<T>(std::forward<A>(args)...); },
                     std::move(doc));
    }
  }
  // A constructor overload made by `make` (returning T, std::shared_ptr<T> or a pointer).
  template <class F>
  Class& Factory(F make, Doc doc = {}) {
    auto callable = MakeStaticCallable(std::move(make), MemberName("New", false),
                                       CallKind::Constructor);
    lua_CFunction single = TrampolineOf(callable);
    AddStatic("New", std::move(callable), single, std::move(doc));
    return *this;
  }

  template <class B>
  Class& Base() {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "B is not a base of T");
    AddBase(ClassOf<B>(L_), [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
    return *this;
  }
};

void RegisterEnum(State& state, int typeId, std::string_view path,
                  std::vector<std::pair<std::string, lua_Integer>> values);

// A global table of named values (path as for classes); parameters of type E then accept only
// these values, and errors list them.
template <class E>
void Enum(State& state, std::string_view path,
          std::initializer_list<std::pair<const char*, E>> values) {
  static_assert(std::is_enum_v<E>);
  std::vector<std::pair<std::string, lua_Integer>> list;
  for (const auto& [name, value] : values) list.emplace_back(name, static_cast<lua_Integer>(value));
  RegisterEnum(state, TypeId<E>(), path, std::move(list));
}

}  // namespace quill::platform::lua
