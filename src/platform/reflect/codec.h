#pragma once
// Field codecs: how a value of one C++ type is read from a scene file (JSON), written
// back, copied with a template (references inside the copy follow the copy), and
// searched for the Ref that a missing-reference error came from.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/math.h"
#include "core/ref.h"

namespace engine {

class SceneObject;
class Component;
class Template;
using json = nlohmann::json;

namespace reflect {

struct TypeInfo;
const TypeInfo* findType(std::type_index t);
const TypeInfo* findType(std::string_view name);

// A value that does not fit its field; the loader adds file, object and field.
class FieldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Resolves what a file refers to while it is being read.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // "@id" of the same file; nullptr when there is none.
  virtual SceneObject* objectById(std::string_view id) = 0;
  // A template by resource path; throws FieldError when it does not load.
  virtual const Template* templateByPath(std::string_view path) = 0;
};

// Old to new, for the references inside a copied tree.
struct Remap {
  std::unordered_map<const void*, void*> to;
  template <class T>
  T* map(T* p) const {
    auto it = to.find(p);
    return it == to.end() ? p : static_cast<T*>(it->second);
  }
};

struct Codec {
  virtual ~Codec() = default;
  virtual std::string describe() const = 0;  // "a number", "a reference to a Text"
  virtual void read(void* field, const json& v, LoadContext* ctx) const = 0;
  virtual json write(const void* field) const = 0;
  virtual void copy(void* dst, const void* src, const Remap& remap) const = 0;
  // Where a Ref at address ref sits inside this field ("", "[2]", ".gameManager").
  virtual bool locate(const void* /*field*/, const void* /*ref*/, std::string& /*where*/) const { return false; }
};

template <class T, class = void>
struct CodecOf;  // specialised below; the primary case is a reflected record

template <class T>
const Codec& codecFor() {
  static const CodecOf<T> c;
  return c;
}

[[noreturn]] void mismatch(const Codec& c, const json& v);

// ---- plain values ----
// A JSON number as a T, or false when it does not fit: not finite, beyond T's range, or
// a fraction for an integer (3.0 is still an integer; 3.5 is not). A float field given
// 1e39 would hold infinity, and an int given 1e10 would wrap; both are refused.
template <class T>
bool numberFits(const json& v, T& out) {
  using L = std::numeric_limits<T>;
  if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return false;
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(L::max())) return false;
    out = static_cast<T>(d);
    return true;
  } else {
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(L::max())) return false;
      out = static_cast<T>(u);
      return true;
    }
    if (v.is_number_integer()) {
      auto i = v.get<std::int64_t>();
      if constexpr (L::is_signed) {
        if (i < static_cast<std::int64_t>(L::min()) || i > static_cast<std::int64_t>(L::max())) return false;
      } else {
        if (i < 0 || static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(L::max())) return false;
      }
      out = static_cast<T>(i);
      return true;
    }
    if (v.is_number_float()) {
      // Bounds exact in a double: min is zero or a power of two, max + 1 is one.
      double d = v.get<double>(), hi = std::ldexp(1.0, L::digits);
      if (!std::isfinite(d) || d != std::trunc(d) || d < static_cast<double>(L::min()) || d >= hi) return false;
      out = static_cast<T>(d);
      return true;
    }
    return false;
  }
}

// A number that does not fit its field; says the range, since "got 1e+39" alone looks fine.
[[noreturn]] void outOfRange(const Codec& c, const json& v, double lo, double hi);

template <class T>
struct CodecOf<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> : Codec {
  std::string describe() const override {
    return std::is_integral_v<T> ? "an integer" : "a number";
  }
  void read(void* f, const json& v, LoadContext*) const override {
    if (!v.is_number()) mismatch(*this, v);
    if constexpr (std::is_integral_v<T>) {
      if (v.is_number_float() && v.get<double>() != std::trunc(v.get<double>()) && std::isfinite(v.get<double>()))
        mismatch(*this, v);
    }
    if (!numberFits(v, *static_cast<T*>(f)))
      outOfRange(*this, v, static_cast<double>(std::numeric_limits<T>::lowest()),
                 static_cast<double>(std::numeric_limits<T>::max()));
  }
  json write(const void* f) const override { return *static_cast<const T*>(f); }
  void copy(void* d, const void* s, const Remap&) const override { *static_cast<T*>(d) = *static_cast<const T*>(s); }
};

template <>
struct CodecOf<bool> : Codec {
  std::string describe() const override { return "true or false"; }
  void read(void* f, const json& v, LoadContext*) const override {
    if (v.is_boolean()) *static_cast<bool*>(f) = v.get<bool>();
    else if (v.is_number_integer() && (v == 0 || v == 1)) *static_cast<bool*>(f) = v == 1;
    else mismatch(*this, v);
  }
  json write(const void* f) const override { return *static_cast<const bool*>(f); }
  void copy(void* d, const void* s, const Remap&) const override { *static_cast<bool*>(d) = *static_cast<const bool*>(s); }
};

template <>
struct CodecOf<std::string> : Codec {
  std::string describe() const override { return "a string"; }
  void read(void* f, const json& v, LoadContext*) const override {
    if (!v.is_string()) mismatch(*this, v);
    *static_cast<std::string*>(f) = v.get<std::string>();
  }
  json write(const void* f) const override { return *static_cast<const std::string*>(f); }
  void copy(void* d, const void* s, const Remap&) const override {
    *static_cast<std::string*>(d) = *static_cast<const std::string*>(s);
  }
};

// Vectors and colours are written as arrays ([x, y] or [x, y, z]; [r, g, b] or
// [r, g, b, a] in 0..1) or objects with named components.
float readComponent(const Codec& c, const json& v, const char* name, std::size_t index, float fallback, bool required);

template <>
struct CodecOf<Vec2> : Codec {
  std::string describe() const override { return "a point [x, y]"; }
  void read(void* f, const json& v, LoadContext*) const override;
  json write(const void* f) const override;
  void copy(void* d, const void* s, const Remap&) const override { *static_cast<Vec2*>(d) = *static_cast<const Vec2*>(s); }
};
template <>
struct CodecOf<Vec3> : Codec {
  std::string describe() const override { return "a point [x, y, z]"; }
  void read(void* f, const json& v, LoadContext*) const override;
  json write(const void* f) const override;
  void copy(void* d, const void* s, const Remap&) const override { *static_cast<Vec3*>(d) = *static_cast<const Vec3*>(s); }
};
template <>
struct CodecOf<Color> : Codec {
  std::string describe() const override { return "a colour [r, g, b, a] or \"#rrggbb(aa)\""; }
  void read(void* f, const json& v, LoadContext*) const override;
  json write(const void* f) const override;
  void copy(void* d, const void* s, const Remap&) const override { *static_cast<Color*>(d) = *static_cast<const Color*>(s); }
};

// ---- references ----
// "@id" names an object of the same file; "@id/Type" a component on it. For a field
// that holds a component, "@id" alone takes the first component of the field's type.
// null leaves the reference absent.
SceneObject* readObjectRef(const Codec& c, const json& v, LoadContext* ctx, std::string& typeName);
Component* findComponentFor(SceneObject& o, std::string_view typeName, const std::type_info& want,
                            bool (*fits)(Component*));
std::string refText(const SceneObject* o, const Component* c);

template <class T>
struct CodecOf<Ref<T>> : Codec {
  std::string describe() const override {
    if constexpr (std::is_same_v<T, SceneObject>) return "a reference \"@id\" to an object";
    else return "a reference \"@id\" to an object with a component of this field's type";
  }
  void read(void* f, const json& v, LoadContext* ctx) const override {
    auto& r = *static_cast<Ref<T>*>(f);
    if (v.is_null()) {
      r.reset();
      return;
    }
    std::string typeName;
    SceneObject* o = readObjectRef(*this, v, ctx, typeName);
    if constexpr (std::is_same_v<T, SceneObject>) {
      r = Ref<T>(o);
    } else {
      Component* c = findComponentFor(*o, typeName, typeid(T), [](Component* c) { return dynamic_cast<T*>(c) != nullptr; });
      r = Ref<T>(dynamic_cast<T*>(c));
    }
  }
  json write(const void* f) const override {
    auto& r = *static_cast<const Ref<T>*>(f);
    if (!r) return nullptr;
    if constexpr (std::is_same_v<T, SceneObject>) return refText(r.get(), nullptr);
    else return refText(&r.get()->object(), r.get());
  }
  void copy(void* d, const void* s, const Remap& remap) const override {
    auto& src = *static_cast<const Ref<T>*>(s);
    auto& dst = *static_cast<Ref<T>*>(d);
    dst = src.get() ? Ref<T>(remap.map(src.get())) : Ref<T>();
  }
  bool locate(const void* f, const void* ref, std::string&) const override { return f == ref; }
};

// ---- templates: a field holding `const Template*` is written as its resource path
// ("Prefabs/Player/Player P1"); null leaves it unset. ----
template <>
struct CodecOf<const Template*> : Codec {
  std::string describe() const override { return "a template's resource path"; }
  void read(void* f, const json& v, LoadContext* ctx) const override;
  json write(const void* f) const override;
  void copy(void* d, const void* s, const Remap&) const override {
    *static_cast<const Template**>(d) = *static_cast<const Template* const*>(s);
  }
};

// ---- lists ----
template <class E>
struct CodecOf<std::vector<E>> : Codec {
  std::string describe() const override { return "a list of " + codecFor<E>().describe(); }
  void read(void* f, const json& v, LoadContext* ctx) const override {
    if (!v.is_array()) mismatch(*this, v);
    auto& out = *static_cast<std::vector<E>*>(f);
    out.clear();
    out.resize(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      try {
        codecFor<E>().read(&out[i], v[i], ctx);
      } catch (const FieldError& e) {
        throw FieldError("[" + std::to_string(i) + "]: " + e.what());
      }
    }
  }
  json write(const void* f) const override {
    json a = json::array();
    for (auto& e : *static_cast<const std::vector<E>*>(f)) a.push_back(codecFor<E>().write(&e));
    return a;
  }
  void copy(void* d, const void* s, const Remap& remap) const override {
    auto& src = *static_cast<const std::vector<E>*>(s);
    auto& dst = *static_cast<std::vector<E>*>(d);
    dst.clear();
    dst.resize(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) codecFor<E>().copy(&dst[i], &src[i], remap);
  }
  bool locate(const void* f, const void* ref, std::string& where) const override {
    auto& v = *static_cast<const std::vector<E>*>(f);
    for (std::size_t i = 0; i < v.size(); ++i) {
      std::string inner;
      if (codecFor<E>().locate(&v[i], ref, inner)) {
        where = "[" + std::to_string(i) + "]" + inner;
        return true;
      }
    }
    return false;
  }
};

template <class E, std::size_t N>
struct CodecOf<std::array<E, N>> : Codec {
  std::string describe() const override { return "a list of " + std::to_string(N) + " " + codecFor<E>().describe(); }
  void read(void* f, const json& v, LoadContext* ctx) const override {
    if (!v.is_array() || v.size() > N) mismatch(*this, v);
    auto& out = *static_cast<std::array<E, N>*>(f);
    for (std::size_t i = 0; i < v.size(); ++i) codecFor<E>().read(&out[i], v[i], ctx);
  }
  json write(const void* f) const override {
    json a = json::array();
    for (auto& e : *static_cast<const std::array<E, N>*>(f)) a.push_back(codecFor<E>().write(&e));
    return a;
  }
  void copy(void* d, const void* s, const Remap& remap) const override {
    for (std::size_t i = 0; i < N; ++i)
      codecFor<E>().copy(&(*static_cast<std::array<E, N>*>(d))[i], &(*static_cast<const std::array<E, N>*>(s))[i], remap);
  }
  bool locate(const void* f, const void* ref, std::string& where) const override {
    auto& v = *static_cast<const std::array<E, N>*>(f);
    for (std::size_t i = 0; i < N; ++i) {
      std::string inner;
      if (codecFor<E>().locate(&v[i], ref, inner)) {
        where = "[" + std::to_string(i) + "]" + inner;
        return true;
      }
    }
    return false;
  }
};

// ---- enumerations: by name or by number ----
struct EnumNames {
  std::vector<std::pair<std::string, long long>> values;
};
const EnumNames* findEnum(std::type_index t);
bool registerEnum(std::type_index t, EnumNames names);

template <class T>
struct CodecOf<T, std::enable_if_t<std::is_enum_v<T>>> : Codec {
  std::string describe() const override {
    std::string s = "one of";
    if (auto* n = findEnum(typeid(T)))
      for (auto& [name, val] : n->values) s += " \"" + name + "\"";
    return s + " (or its number)";
  }
  void read(void* f, const json& v, LoadContext*) const override {
    if (v.is_number_integer()) {
      std::underlying_type_t<T> n{};
      if (!numberFits(v, n))
        outOfRange(*this, v, static_cast<double>(std::numeric_limits<std::underlying_type_t<T>>::lowest()),
                   static_cast<double>(std::numeric_limits<std::underlying_type_t<T>>::max()));
      *static_cast<T*>(f) = static_cast<T>(n);
      return;
    }
    if (v.is_string())
      if (auto* n = findEnum(typeid(T)))
        for (auto& [name, val] : n->values)
          if (name == v.get<std::string>()) {
            *static_cast<T*>(f) = static_cast<T>(val);
            return;
          }
    mismatch(*this, v);
  }
  json write(const void* f) const override {
    auto val = static_cast<long long>(*static_cast<const T*>(f));
    if (auto* n = findEnum(typeid(T)))
      for (auto& [name, v] : n->values)
        if (v == val) return name;
    return val;
  }
  void copy(void* d, const void* s, const Remap&) const override { *static_cast<T*>(d) = *static_cast<const T*>(s); }
};

// ---- nested records: any other type, reflected with REFLECT_RECORD ----
struct RecordCodec : Codec {
  explicit RecordCodec(std::type_index t) : type(t) {}
  std::type_index type;
  const TypeInfo& info() const;
  std::string describe() const override;
  void read(void* f, const json& v, LoadContext* ctx) const override;
  json write(const void* f) const override;
  void copy(void* d, const void* s, const Remap& remap) const override;
  bool locate(const void* f, const void* ref, std::string& where) const override;
};

template <class T, class>
struct CodecOf : RecordCodec {
  CodecOf() : RecordCodec(typeid(T)) {}
};

}  // namespace reflect
}  // namespace engine
