// The object model's own types in the registry, and the seam through which the object
// model asks the registry about types (core/type_seam.h).
#include "core/component.h"
#include "core/type_seam.h"
#include "reflect/reflect.h"

namespace engine {

REFLECT(Behaviour) { t.field("enabled", &Behaviour::enabled); }

namespace {
const bool seamFilled = [] {
  TypeSeam& s = typeSeam();
  s.find = [](std::type_index t) { return reflect::findType(t); };
  s.name = [](const reflect::TypeInfo& t) { return &t.name; };
  s.base = [](const reflect::TypeInfo& t) { return t.base(); };
  s.fieldHolding = [](Component& c, const void* ref) { return reflect::fieldHolding(c, ref); };
  s.invoke = [](Component& c, std::string_view method) { reflect::invoke(c, method, json::array()); };
  return true;
}();
}  // namespace

}  // namespace engine
