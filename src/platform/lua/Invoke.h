#pragma once
// Internal to the binding layer: turns a C++ callable into a Callable that Lua can call.
//
// Parameters, in the order the native function declares them:
//   lua_State*                     the calling state; takes no script argument
//   T& (non-const, T a value type) an out parameter: takes no script argument, is default-
//                                  constructed, and comes back as an extra result after the return
//                                  value, in declaration order
//   C& / const C& (C a bound class) a live object (nil and destroyed objects are refused)
//   anything else                  converted by Convert<T>; std::optional<T> may be left out
// The result is pushed by its type; a std::tuple gives several results, void none.
//
// Arguments are all checked before the native call; a C++ exception escaping it becomes a Lua error
// ("'Class:Method' failed: what"), and ScriptError raises exactly its message. Extra script
// arguments beyond the last parameter are ignored, as Lua functions ignore them.
#include <lua.hpp>

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/lua/Convert.h"
#include "platform/lua/Objects.h"

namespace quill::platform::lua {

template <class... T>
struct TypeList {};

template <class F, class = void>
struct Signature;

template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Ret = R;
  using Params = TypeList<A...>;
  using Self = void;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
  using Ret = R;
  using Params = TypeList<A...>;
  using Self = C&;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
  using Ret = R;
  using Params = TypeList<A...>;
  using Self = const C&;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};

template <class F>
struct FunctorSignature;
template <class R, class L, class... A>
struct FunctorSignature<R (L::*)(A...) const> {
  using Ret = R;
  using Params = TypeList<A...>;
  using Self = void;
};
template <class R, class L, class... A>
struct FunctorSignature<R (L::*)(A...)> : FunctorSignature<R (L::*)(A...) const> {};
template <class R, class L, class... A>
struct FunctorSignature<R (L::*)(A...) const noexcept> : FunctorSignature<R (L::*)(A...) const> {};
template <class R, class L, class... A>
struct FunctorSignature<R (L::*)(A...) noexcept> : FunctorSignature<R (L::*)(A...) const> {};

template <class F>
struct Signature<F, std::void_t<decltype(&F::operator())>>
    : FunctorSignature<decltype(&F::operator())> {};

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <class P>
struct Param {
  using D = std::remove_cvref_t<P>;
  static constexpr bool kState = std::is_same_v<D, lua_State*>;
  static constexpr bool kObjectRef = std::is_reference_v<P> && Convert<D>::kObject;
  static constexpr bool kOut = !kState && std::is_lvalue_reference_v<P> &&
                               !std::is_const_v<std::remove_reference_t<P>> &&
                               !Convert<D>::kObject;
  static constexpr bool kTakesArgument = !kState && !kOut;
  static constexpr bool kOptional = kTakesArgument && kIsOptional<D>;
  using Stored = std::conditional_t<kObjectRef, D*, D>;

  static bool Read(lua_State* L, int index, std::optional<Stored>& slot) {
    if constexpr (kState) {
      slot = L;
      return true;
    } else if constexpr (kOut) {
      slot.emplace();
      return true;
    } else if constexpr (kObjectRef) {
      D* p = nullptr;
      if (ObjectAt<D>(L, index, p) != Found::Object) return false;
      slot = p;
      return true;
    } else {
      auto value = Convert<D>::Read(L, index);
      if (!value) return false;
      slot.emplace(std::move(*value));
      return true;
    }
  }
  static bool Is(lua_State* L, int index) {
    if constexpr (kObjectRef) {
      return ObjectConvert<D>::Is(L, index);
    } else if constexpr (kTakesArgument) {
      return Convert<D>::Is(L, index);
    } else {
      return true;
    }
  }
  static std::string Expected(lua_State* L) {
    if constexpr (kObjectRef) {
      return ClassNameOf<D>(L);
    } else if constexpr (kTakesArgument) {
      return Convert<D>::Expected(L);
    } else {
      return {};
    }
  }
  static std::string Got(lua_State* L, int index) {
    if constexpr (kObjectRef) {
      return GotName(L, index);
    } else {
      return GotFor<D>(L, index);
    }
  }
  static P Forward(std::optional<Stored>& slot) {
    if constexpr (kObjectRef) {
      return static_cast<P>(**slot);
    } else if constexpr (std::is_lvalue_reference_v<P>) {
      return *slot;
    } else {
      return std::move(*slot);
    }
  }
};

// How the API reference names what a callable returns.
template <class R>
std::string ResultNames(lua_State* L) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_void_v<R>) {
    return {};
  } else if constexpr (kIsTuple<D>) {
    return []<size_t... I>(lua_State* state, std::index_sequence<I...>) {
      std::string out;
      ((out += (I == 0 ? "" : ", ") + ResultNames<std::tuple_element_t<I, D>>(state)), ...);
      return out;
    }(L, std::make_index_sequence<std::tuple_size_v<D>>{});
  } else if constexpr (requires { Convert<D>::Expected(L); }) {
    return Convert<D>::Expected(L);
  } else {
    return "any";
  }
}

enum class CallKind { Method, Static, Constructor, Getter, Setter, StaticSetter };

// Error texts shared by every callable.
int SelfError(lua_State* L, const std::string& name, CallKind kind, bool destroyed,
              const std::string& className);
int ArgumentError(lua_State* L, const std::string& name, CallKind kind, int argument,
                  const std::string& expected, const std::string& got);
int NativeFailure(lua_State* L, const std::string& name, const char* what);

template <class... P>
struct ParamLayout {
  static constexpr size_t kCount = sizeof...(P);
  static constexpr std::array<bool, kCount> kTakes{Param<P>::kTakesArgument...};
  static constexpr std::array<bool, kCount> kOptional{Param<P>::kOptional...};
  static constexpr std::array<int, kCount> Offsets() {
    std::array<int, kCount> out{};
    int next = 0;
    for (size_t i = 0; i < kCount; ++i) out[i] = kTakes[i] ? next++ : -1;
    return out;
  }
  static constexpr int Arguments() {
    int n = 0;
    for (bool t : kTakes) n += t ? 1 : 0;
    return n;
  }
  static constexpr int MinArguments() {
    int n = 0, min = 0;
    for (size_t i = 0; i < kCount; ++i) {
      if (!kTakes[i]) continue;
      ++n;
      if (!kOptional[i]) min = n;
    }
    return min;
  }
  static constexpr std::array<int, kCount> kOffsets = Offsets();
};

template <class SelfP>
struct SelfClassOf {
  using type = std::remove_cvref_t<std::remove_pointer_t<std::remove_reference_t<SelfP>>>;
};
template <>
struct SelfClassOf<void> {
  using type = void;
};

template <class F, class SelfP, class R, class Params>
class FunctionCallable;

template <class F, class SelfP, class R, class... P>
class FunctionCallable<F, SelfP, R, TypeList<P...>> final : public Callable {
  static constexpr bool kHasSelf = !std::is_void_v<SelfP>;
  static constexpr int kFirst = kHasSelf ? 2 : 1;
  using Layout = ParamLayout<P...>;
  using SelfClass = typename SelfClassOf<SelfP>::type;
  using SelfPtr = std::conditional_t<kHasSelf, SelfClass*, void*>;
  using Slots = std::tuple<std::optional<typename Param<P>::Stored>...>;

 public:
  FunctionCallable(F f, std::string name, CallKind kind)
      : f_(std::move(f)), name_(std::move(name)), kind_(kind) {}

  // Everything that may throw (conversions allocate too) runs inside the try; the error is only
  // pushed here and raised by the caller once this frame is gone.
  const std::string& Name() const { return name_; }

  int Run(lua_State* L) override {
    try {
      return Invoke(L, std::index_sequence_for<P...>{});
    } catch (const ScriptError& e) {
      return PushError(L, e.what());
    } catch (const std::exception& e) {
      return NativeFailure(L, name_, e.what());
    } catch (...) {
      return NativeFailure(L, name_, "unknown native error");
    }
  }

  bool ArityMatches(lua_State* L) const override {
    const int argc = lua_gettop(L) - (kFirst - 1);
    return argc >= Layout::MinArguments() && argc <= Layout::Arguments();
  }

  bool TypesMatch(lua_State* L) const override {
    if constexpr (kHasSelf) {
      SelfClass* self = nullptr;
      const Found found = ObjectAt<SelfClass>(L, 1, self);
      if (found != Found::Object && found != Found::Dead) return false;
    }
    const int argc = lua_gettop(L) - (kFirst - 1);
    return AllTypesMatch(L, argc, std::index_sequence_for<P...>{});
  }

  std::string Signature([[maybe_unused]] lua_State* L) const override {
    std::string out = "(";
    bool first = true;
    ((Param<P>::kTakesArgument
          ? (out += (first ? "" : ", ") + Param<P>::Expected(L), first = false, 0)
          : 0),
     ...);
    return out + ")";
  }

  std::string Results([[maybe_unused]] lua_State* L) const override {
    std::string out = ResultNames<R>(L);
    ((Param<P>::kOut ? (out += (out.empty() ? "" : ", ") + ResultNames<std::remove_cvref_t<P>>(L), 0)
                     : 0),
     ...);
    return out;
  }

 private:
  template <size_t... I>
  bool AllTypesMatch([[maybe_unused]] lua_State* L, [[maybe_unused]] int argc,
                     std::index_sequence<I...>) const {
    return ((!Layout::kTakes[I] || Layout::kOffsets[I] >= argc ||
             Param<P>::Is(L, kFirst + Layout::kOffsets[I])) &&
            ...);
  }

  template <size_t... I>
  int Invoke(lua_State* L, std::index_sequence<I...> seq) {
    SelfPtr self = nullptr;
    if constexpr (kHasSelf) {
      const Found found = ObjectAt<SelfClass>(L, 1, self);
      if (found != Found::Object) {
        return SelfError(L, name_, kind_, found == Found::Dead, ClassNameOf<SelfClass>(L));
      }
    }
    Slots slots;
    int failed = -1;
    static_cast<void>(
        ((Param<P>::Read(L, kFirst + Layout::kOffsets[I], std::get<I>(slots)) ||
          (failed = static_cast<int>(I), false)) &&
         ...));
    if (failed >= 0) return Failed(L, failed, seq);
    return CallNative(L, self, slots, seq);
  }

  template <size_t... I>
  int Failed(lua_State* L, int failed, std::index_sequence<I...>) {
    using ExpectedFn = std::string (*)(lua_State*);
    using GotFn = std::string (*)(lua_State*, int);
    static constexpr std::array<ExpectedFn, sizeof...(P)> kExpected{&Param<P>::Expected...};
    static constexpr std::array<GotFn, sizeof...(P)> kGot{&Param<P>::Got...};
    const int index = kFirst + Layout::kOffsets[failed];
    return ArgumentError(L, name_, kind_, Layout::kOffsets[failed] + 1, kExpected[failed](L),
                         kGot[failed](L, index));
  }

  template <class... A>
  decltype(auto) Apply(SelfPtr self, A&&... args) {
    if constexpr (std::is_member_function_pointer_v<F>) {
      return (self->*f_)(std::forward<A>(args)...);
    } else if constexpr (kHasSelf && std::is_pointer_v<SelfP>) {
      return f_(self, std::forward<A>(args)...);
    } else if constexpr (kHasSelf) {
      return f_(*self, std::forward<A>(args)...);
    } else {
      static_cast<void>(self);
      return f_(std::forward<A>(args)...);
    }
  }

  template <size_t... I>
  int CallNative(lua_State* L, SelfPtr self, Slots& slots, std::index_sequence<I...>) {
    int pushed = 0;
    if constexpr (std::is_void_v<R>) {
      Apply(self, Param<P>::Forward(std::get<I>(slots))...);
    } else {
      decltype(auto) result = Apply(self, Param<P>::Forward(std::get<I>(slots))...);
      pushed = PushResults(L, std::forward<R>(result));
    }
    ((pushed += PushOut<I>(L, slots)), ...);  // left to right: declaration order
    return pushed;
  }

  template <size_t I>
  static int PushOut(lua_State* L, Slots& slots) {
    if constexpr (Param<std::tuple_element_t<I, std::tuple<P...>>>::kOut) {
      Push(L, std::move(*std::get<I>(slots)));
      return 1;
    } else {
      return 0;
    }
  }

  F f_;
  std::string name_;
  CallKind kind_;
};

// Debug check of a bound call: the stack grew by exactly the results (a conversion that leaves
// values behind is reported as an assert).
void CheckResults(lua_State* L, const std::string& name, int topBefore, int results);

// The lua_CFunction of a single callable: the callable is upvalue 1 (a light userdata).
template <class C>
int Trampoline(lua_State* L) {
  auto* callable = static_cast<C*>(lua_touserdata(L, lua_upvalueindex(1)));
#if defined(QUILL_LUA_STACK_CHECKS) && QUILL_LUA_STACK_CHECKS
  const int top = lua_gettop(L);
#endif
  Core& core = CoreOf(L);
  ++core.boundCalls;
  const int results = callable->C::Run(L);
  --core.boundCalls;
  if (results == kRaise) return RaiseError(L);
#if defined(QUILL_LUA_STACK_CHECKS) && QUILL_LUA_STACK_CHECKS
  CheckResults(L, callable->Name(), top, results);
#endif
  return results;
}

// Calls the first candidate of the OverloadSet in upvalue 1 that fits the arguments.
int DispatchOverloads(lua_State* L);

template <class L>
struct SplitFirst;
template <class S, class... P>
struct SplitFirst<TypeList<S, P...>> {
  using First = S;
  using Rest = TypeList<P...>;
};

// The receiver a member function of C takes when it is bound on class Receiver: a member that
// Receiver inherits from an unregistered base (a template base, say) is called on the Receiver.
template <class Receiver, class SelfP>
using ReceiverOf = std::conditional_t<
    std::is_void_v<Receiver> || std::is_same_v<Receiver, std::remove_cvref_t<SelfP>>, SelfP,
    std::conditional_t<std::is_const_v<std::remove_reference_t<SelfP>>, const Receiver&,
                       Receiver&>>;

// A callable with a receiver: a member function, or a callable whose first parameter is the
// object (C&, const C&, C*). `Receiver` is the class the method is registered on (void: the class
// that declares a member function).
template <class F, class Receiver = void>
auto MakeMethodCallable(F f, std::string name, CallKind kind) {
  using Sig = Signature<F>;
  if constexpr (std::is_member_function_pointer_v<F>) {
    using SelfP = ReceiverOf<Receiver, typename Sig::Self>;
    return std::make_unique<FunctionCallable<F, SelfP, typename Sig::Ret, typename Sig::Params>>(
        std::move(f), std::move(name), kind);
  } else {
    using Split = SplitFirst<typename Sig::Params>;
    using S = typename Split::First;
    static_assert(std::is_class_v<typename SelfClassOf<S>::type> &&
                      (std::is_reference_v<S> || std::is_pointer_v<S>),
                  "the first parameter of a method is the object: C&, const C& or C*");
    return std::make_unique<FunctionCallable<F, S, typename Sig::Ret, typename Split::Rest>>(
        std::move(f), std::move(name), kind);
  }
}

// A callable without a receiver.
template <class F>
auto MakeStaticCallable(F f, std::string name, CallKind kind) {
  static_assert(!std::is_member_function_pointer_v<F>,
                "a member function needs an object: register it as a method");
  using Sig = Signature<F>;
  return std::make_unique<FunctionCallable<F, void, typename Sig::Ret, typename Sig::Params>>(
      std::move(f), std::move(name), kind);
}

}  // namespace quill::platform::lua
