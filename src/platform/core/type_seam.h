#pragma once
// What the object model asks of the type registry, which sits above it (reflect/ knows
// components; core/ must not know reflect/). The registry fills these in as the program
// starts (reflect/core_types.cpp); until then, and in a program without it, a component
// has no registered type.
#include <string>
#include <string_view>
#include <typeindex>

namespace engine {

class Component;
namespace reflect {
struct TypeInfo;
}

struct TypeSeam {
  const reflect::TypeInfo* (*find)(std::type_index type) = nullptr;
  const std::string* (*name)(const reflect::TypeInfo& type) = nullptr;
  const reflect::TypeInfo* (*base)(const reflect::TypeInfo& type) = nullptr;
  // The name of the field of c that holds the reference at address ref, or "".
  std::string (*fieldHolding)(Component& c, const void* ref) = nullptr;
  // Calls a registered method of c by name, with no arguments.
  void (*invoke)(Component& c, std::string_view method) = nullptr;
};

TypeSeam& typeSeam();

}  // namespace engine
