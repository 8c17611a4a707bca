/*
 * Holds the one table of reflected types and enumerations and answers questions about it: lookup
 * by C++ type or by name, members found through the chain of bases, method calls, and which field
 * holds a given Ref. A type stores its base as a type_index that is looked up on demand, so a base
 * may register after the types derived from it.
 */
#include "reflect/reflect.h"

#include <cstdio>
#include <deque>
#include <map>

#include "core/scene_object.h"

namespace engine::reflect {
namespace {
// Filled by static initialisers before main and read-only afterwards.
struct Registry {
  std::deque<TypeInfo> types;  // stable addresses
  std::map<std::type_index, TypeInfo*> byType;
  // The transparent comparator lets a string_view be looked up without building a string.
  std::map<std::string, TypeInfo*, std::less<>> byName;
  std::map<std::type_index, EnumNames> enums;
};
// Being created on first use, the table is ready for whichever static initialiser registers first,
// in whatever order the source files are initialised.
Registry& registry() {
  static Registry r;
  return r;
}
}  // namespace

// The type is stored before its members are known: registerType fills in fields and methods
// through the returned reference.
TypeInfo& addType(TypeInfo info) {
  auto& r = registry();
  r.types.push_back(std::move(info));
  TypeInfo& t = r.types.back();
  r.byType[t.type] = &t;
  // Two classes under one name would make scene files ambiguous: the first one keeps it.
  if (!r.byName.emplace(t.name, &t).second)
    std::fprintf(stderr, "warning: two reflected types are named '%s'; scene files get the first\n", t.name.c_str());
  return t;
}

const TypeInfo* findType(std::type_index t) {
  auto& r = registry();
  auto it = r.byType.find(t);
  return it == r.byType.end() ? nullptr : it->second;
}

const TypeInfo* findType(std::string_view name) {
  auto& r = registry();
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> allTypes() {
  std::vector<const TypeInfo*> out;
  for (auto& t : registry().types) out.push_back(&t);
  return out;
}

// The constant result exists so that REFLECT_ENUM can run this as the initialiser of a static
// bool.
bool registerEnum(std::type_index t, EnumNames names) {
  registry().enums[t] = std::move(names);
  return true;
}

const EnumNames* findEnum(std::type_index t) {
  auto& e = registry().enums;
  auto it = e.find(t);
  return it == e.end() ? nullptr : &it->second;
}

// void stands for "no base". A base that was not registered also gives nullptr, which ends every
// walk up the chain there.
const TypeInfo* TypeInfo::base() const {
  if (baseType == std::type_index(typeid(void))) return nullptr;
  return findType(baseType);
}

// The search starts at the most derived type, so its field hides one of the same name in a base.
// owner is written only on success.
const FieldInfo* TypeInfo::field(std::string_view n, const TypeInfo** owner) const {
  for (const TypeInfo* t = this; t; t = t->base())
    for (auto& f : t->fields)
      if (f.name == n) {
        if (owner) *owner = t;
        return &f;
      }
  return nullptr;
}

const MethodInfo* TypeInfo::method(std::string_view n, const TypeInfo** owner) const {
  for (const TypeInfo* t = this; t; t = t->base())
    for (auto& m : t->methods)
      if (m.name == n) {
        if (owner) *owner = t;
        return &m;
      }
  return nullptr;
}

// A method of the same name that is not remote is passed over, and the search goes on into the
// bases.
const MethodInfo* TypeInfo::rpc(std::string_view n, const TypeInfo** owner) const {
  for (const TypeInfo* t = this; t; t = t->base())
    for (auto& m : t->methods)
      if (m.name == n && m.remote) {
        if (owner) *owner = t;
        return &m;
      }
  return nullptr;
}

bool TypeInfo::isA(std::type_index t) const {
  for (const TypeInfo* i = this; i; i = i->base())
    if (i->type == t) return true;
  return false;
}

// selfOf converts the component to the declaring type before the pointer becomes void*, since a
// base may sit at a different address inside the object.
json invoke(Component& c, const MethodInfo& m, const TypeInfo& owner, const json& args) {
  return m.invoke(owner.selfOf(&c), args);
}

json invoke(Component& c, std::string_view method, const json& args, bool remoteOnly) {
  const TypeInfo* t = c.typeInfo();
  if (!t) throw ArgumentError("component of an unregistered type has no methods");
  const TypeInfo* owner = nullptr;
  const MethodInfo* m = remoteOnly ? t->rpc(method, &owner) : t->method(method, &owner);
  if (!m) throw ArgumentError("'" + t->name + "' has no " + (remoteOnly ? "remote call" : "method") + " '" +
                              std::string(method) + "'");
  return invoke(c, *m, *owner, args);
}

// Searches the component's own type first, then its bases. The codec supplies the position inside
// the field, so "points" and "[2]" join into "points[2]"; an empty result means no reflected field
// holds the Ref.
std::string fieldHolding(Component& b, const void* ref) {
  for (const TypeInfo* t = b.typeInfo(); t; t = t->base()) {
    void* self = t->selfOf ? t->selfOf(&b) : nullptr;
    if (!self) continue;
    for (auto& f : t->fields) {
      std::string where;
      if (f.codec->locate(f.at(self), ref, where)) return f.name + where;
    }
  }
  return "";
}

}  // namespace engine::reflect
