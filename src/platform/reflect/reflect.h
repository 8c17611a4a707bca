#pragma once
// The type registry: every component and record type registers, once, the fields, the
// bindable methods and the remote calls it offers by name. Scene files, button
// bindings, remote calls and the headless runner all go through this one table.
//
//   REFLECT(mob) {
//     t.field("speed", &mob::speed).field("point", &mob::point);
//     t.method("Hit", &mob::Hit);
//   }
//   REFLECT(PlayerCombat) { t.rpc("RPC_Hit", &PlayerCombat::RPC_Hit); }
//
// A class whose reflected members are private names REFLECT_FRIEND(mob) in its body.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <vector>

#include "core/component.h"
#include "reflect/codec.h"

namespace engine::reflect {

struct FieldInfo {
  std::string name;
  const Codec* codec;
  std::function<void*(void* self)> address;  // self is of the declaring type
  void* at(void* self) const { return address(self); }
  const void* at(const void* self) const { return address(const_cast<void*>(self)); }
};

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MethodInfo {
  std::string name;
  std::vector<const Codec*> args;
  bool remote = false;
  // Calls the method on self (of the declaring type) with a JSON array of arguments;
  // throws ArgumentError when they do not fit. The result is JSON (null for void).
  std::function<json(void* self, const json& args)> invoke;
};

struct TypeInfo {
  std::string name;
  std::type_index type{typeid(void)};
  std::type_index baseType{typeid(void)};
  bool isComponent = false;
  std::function<std::unique_ptr<Component>()> make;  // empty for records and abstract types
  void* (*selfOf)(Component*) = nullptr;             // a component as this type
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;

  const TypeInfo* base() const;
  // Fields and methods of this type or its bases; nullptr when there is none.
  const FieldInfo* field(std::string_view n, const TypeInfo** owner = nullptr) const;
  const MethodInfo* method(std::string_view n, const TypeInfo** owner = nullptr) const;
  const MethodInfo* rpc(std::string_view n, const TypeInfo** owner = nullptr) const;
  bool isA(std::type_index t) const;
};

const TypeInfo* findType(std::type_index t);
const TypeInfo* findType(std::string_view name);
std::vector<const TypeInfo*> allTypes();
TypeInfo& addType(TypeInfo info);

// Calls a method by name on a component, with the component's own type or a base.
json invoke(Component& c, const MethodInfo& m, const TypeInfo& owner, const json& args);
// Finds a registered method by name on c and calls it; throws ArgumentError.
json invoke(Component& c, std::string_view method, const json& args, bool remoteOnly = false);

// The name of the field of b that holds the Ref at address ref ("point", "components.gameManager").
std::string fieldHolding(Component& b, const void* ref);

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class M>
  TypeBuilder& field(const char* name, M T::*member) {
    info_.fields.push_back(FieldInfo{name, &codecFor<M>(),
                                     [member](void* self) -> void* { return &(static_cast<T*>(self)->*member); }});
    return *this;
  }

  template <class R, class... A>
  TypeBuilder& method(const char* name, R (T::*fn)(A...)) {
    info_.methods.push_back(makeMethod(name, fn, false));
    return *this;
  }
  template <class R, class... A>
  TypeBuilder& rpc(const char* name, R (T::*fn)(A...)) {
    info_.methods.push_back(makeMethod(name, fn, true));
    return *this;
  }
  template <class B>
  TypeBuilder& inherits() {
    static_assert(std::is_base_of_v<B, T>);
    info_.baseType = typeid(B);
    return *this;
  }

 private:
  template <class R, class... A>
  static MethodInfo makeMethod(const char* name, R (T::*fn)(A...), bool remote) {
    MethodInfo m;
    m.name = name;
    m.remote = remote;
    m.args = {&codecFor<std::decay_t<A>>()...};
    m.invoke = [fn, name = std::string(name)](void* self, const json& args) -> json {
      if (!args.is_array() || args.size() != sizeof...(A))
        throw ArgumentError(name + " takes " + std::to_string(sizeof...(A)) + " argument(s)");
      std::tuple<std::decay_t<A>...> values;
      readArgs(values, args, name, std::index_sequence_for<A...>{});
      if constexpr (std::is_void_v<R>) {
        std::apply([&](auto&... v) { (static_cast<T*>(self)->*fn)(v...); }, values);
        return nullptr;
      } else {
        R r = std::apply([&](auto&... v) { return (static_cast<T*>(self)->*fn)(v...); }, values);
        if constexpr (std::is_convertible_v<R, json>) return json(r);
        else return codecFor<std::decay_t<R>>().write(&r);
      }
    };
    return m;
  }
  template <class Tup, std::size_t... I>
  static void readArgs(Tup& values, const json& args, const std::string& name, std::index_sequence<I...>) {
    (readArg(std::get<I>(values), args[I], name, I), ...);
  }
  template <class V>
  static void readArg(V& v, const json& a, const std::string& name, std::size_t i) {
    try {
      codecFor<V>().read(&v, a, nullptr);
    } catch (const FieldError& e) {
      throw ArgumentError(name + ": argument " + std::to_string(i + 1) + ": " + e.what());
    }
  }
  TypeInfo& info_;
};

template <class T>
bool registerType(const char* name, void (*build)(TypeBuilder<T>&)) {
  TypeInfo info;
  info.name = name;
  info.type = typeid(T);
  if constexpr (std::is_base_of_v<Component, T>) {
    info.isComponent = true;
    info.selfOf = [](Component* c) -> void* { return static_cast<T*>(c); };
    if constexpr (std::is_base_of_v<Behaviour, T> && !std::is_same_v<Behaviour, T>) info.baseType = typeid(Behaviour);
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
      info.make = [] {
        auto c = std::make_unique<T>();
        if constexpr (std::is_base_of_v<Behaviour, T>) Behaviour::narrowHooks(*c);
        return std::unique_ptr<Component>(std::move(c));
      };
  }
  TypeInfo& stored = addType(std::move(info));
  TypeBuilder<T> b(stored);
  build(b);
  return true;
}

}  // namespace engine::reflect

#define REFLECT_CAT2(a, b) a##b
#define REFLECT_CAT(a, b) REFLECT_CAT2(a, b)

// Registers T (a component or a nested record) under its own name.
#define REFLECT(T)                                                                          \
  void reflect_##T(::engine::reflect::TypeBuilder<T>& t);                                   \
  [[maybe_unused]] static const bool REFLECT_CAT(reflect_registered_, T) =                  \
      ::engine::reflect::registerType<T>(#T, &reflect_##T);                                 \
  void reflect_##T([[maybe_unused]] ::engine::reflect::TypeBuilder<T>& t)

#define REFLECT_RECORD(T) REFLECT(T)

#define REFLECT_FRIEND(T) friend void reflect_##T(::engine::reflect::TypeBuilder<T>&);

// Registers the names of an enumeration: REFLECT_ENUM(Winner, {"FirstPlayer", 0}, ...)
#define REFLECT_ENUM(E, ...)                                                                \
  [[maybe_unused]] static const bool REFLECT_CAT(reflect_enum_, E) =                       \
      ::engine::reflect::registerEnum(typeid(E), ::engine::reflect::EnumNames{{__VA_ARGS__}})
