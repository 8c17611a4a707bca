/*
 * Converts reflected fields to and from JSON, reporting input it cannot take as a FieldError. The
 * vector and colour codecs check the outer shape first, then fetch each number through a shared
 * reader. A record codec holds no field list: it looks its type up in the registry and hands each
 * field to that field's own codec, so records nest by recursion. References are text, split and
 * resolved to an object in one step and to a component on it in another. Fields arrive as untyped
 * pointers, so the caller must pair each codec with storage of its type.
 */
#include "reflect/codec.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/component.h"
#include "core/scene_object.h"
#include "reflect/reflect.h"

namespace engine::reflect {

// Does not return, so callers carry on as if the value were good. Text over 60 bytes is cut to 57
// plus three dots.
void mismatch(const Codec& c, const json& v) {
  std::string got = v.dump();
  if (got.size() > 60) got = got.substr(0, 57) + "...";
  throw FieldError("expected " + c.describe() + ", got " + got);
}

void outOfRange(const Codec& c, const json& v, double lo, double hi) {
  char range[64];
  std::snprintf(range, sizeof range, " from %.10g to %.10g", lo, hi);
  // A number too large for a double arrives as infinity, which JSON cannot show.
  std::string got = v.is_number_float() && !std::isfinite(v.get<double>()) ? "a number beyond that" : v.dump();
  throw FieldError("expected " + c.describe() + range + ", got " + got);
}

// Takes the number by position from a list or by name from an object. Only an absent entry gets
// the fallback; one that is present but not a number, null included, is an error.
float readComponent(const Codec& c, const json& v, const char* name, std::size_t index, float fallback,
                    bool required) {
  const json* e = nullptr;
  if (v.is_array() && index < v.size()) e = &v[index];
  if (v.is_object() && v.contains(name)) e = &v[name];
  if (!e) {
    if (required) mismatch(c, v);
    return fallback;
  }
  // The message shows the whole value here, while a range error shows just the number at fault.
  if (!e->is_number()) mismatch(c, v);
  float f = 0;
  if (!numberFits(*e, f))
    outOfRange(c, *e, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
  return f;
}

namespace {
// Only lists are measured. An object passes with any keys: a missing required one is caught by
// readComponent, and extra ones are ignored.
bool shapeOk(const json& v, std::size_t minN, std::size_t maxN) {
  if (v.is_array()) return v.size() >= minN && v.size() <= maxN;
  return v.is_object();
}
}  // namespace

// Both numbers are read before the assignment, so a throw leaves the field as it was.
void CodecOf<Vec2>::read(void* f, const json& v, LoadContext*) const {
  if (!shapeOk(v, 2, 2)) mismatch(*this, v);
  *static_cast<Vec2*>(f) = {readComponent(*this, v, "x", 0, 0, true), readComponent(*this, v, "y", 1, 0, true)};
}
json CodecOf<Vec2>::write(const void* f) const {
  auto& p = *static_cast<const Vec2*>(f);
  return json::array({p.x, p.y});
}

// Two numbers are enough: [3, 4] gives z = 0, replacing any z the field had before.
void CodecOf<Vec3>::read(void* f, const json& v, LoadContext*) const {
  if (!shapeOk(v, 2, 3)) mismatch(*this, v);
  *static_cast<Vec3*>(f) = {readComponent(*this, v, "x", 0, 0, true), readComponent(*this, v, "y", 1, 0, true),
                            readComponent(*this, v, "z", 2, 0, false)};
}
json CodecOf<Vec3>::write(const void* f) const {
  auto& p = *static_cast<const Vec3*>(f);
  return json::array({p.x, p.y, p.z});
}

void CodecOf<Color>::read(void* f, const json& v, LoadContext*) const {
  auto& c = *static_cast<Color*>(f);
  if (v.is_string()) {
    // The length picks the form: seven characters leave alpha at 255, nine carry it. "#ff8000"
    // becomes 1, 128/255 (about 0.502), 0 and alpha 1.
    std::string s = v.get<std::string>();
    unsigned r = 0, g = 0, b = 0, a = 255;
    if (s.size() == 7 && s[0] == '#' && std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3) {
    } else if (s.size() == 9 && s[0] == '#' && std::sscanf(s.c_str() + 1, "%2x%2x%2x%2x", &r, &g, &b, &a) == 4) {
    } else {
      mismatch(*this, v);
    }
    c = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    return;
  }
  if (!shapeOk(v, 3, 4)) mismatch(*this, v);
  // Numbers are taken as they are, neither divided by 255 nor clamped.
  c = {readComponent(*this, v, "r", 0, 1, true), readComponent(*this, v, "g", 1, 1, true),
       readComponent(*this, v, "b", 2, 1, true), readComponent(*this, v, "a", 3, 1, false)};
}
json CodecOf<Color>::write(const void* f) const {
  auto& c = *static_cast<const Color*>(f);
  return json::array({c.r, c.g, c.b, c.a});
}

// Splits at the first slash: "@door/Lamp" looks up the id "door" and sets typeName to "Lamp".
// Without a slash typeName is left untouched, so the caller should pass it in empty.
SceneObject* readObjectRef(const Codec& c, const json& v, LoadContext* ctx, std::string& typeName) {
  if (!v.is_string()) mismatch(c, v);
  std::string s = v.get<std::string>();
  if (s.size() < 2 || s[0] != '@') mismatch(c, v);
  if (!ctx) throw FieldError("references cannot be given here");
  std::string id = s.substr(1);
  if (auto slash = id.find('/'); slash != std::string::npos) {
    typeName = id.substr(slash + 1);
    id = id.substr(0, slash);
  }
  SceneObject* o = ctx->objectById(id);
  if (!o) throw FieldError("expected " + c.describe() + ", but no object has the id '" + id + "'");
  return o;
}

// A named type must exist on the object and also pass fits; with no name, the first component in
// the object's order that fits is taken. Failure throws, so the result is never null.
Component* findComponentFor(SceneObject& o, std::string_view typeName, const std::type_info& want,
                            bool (*fits)(Component*)) {
  const TypeInfo* wantInfo = findType(std::type_index(want));
  std::string wantName = wantInfo ? wantInfo->name : want.name();
  if (!typeName.empty()) {
    Component* c = o.getByTypeName(typeName);
    if (!c) throw FieldError("object '" + o.name + "' has no component '" + std::string(typeName) + "'");
    if (!fits(c))
      throw FieldError("component '" + std::string(typeName) + "' on '" + o.name + "' is not a " + wantName);
    return c;
  }
  for (auto& c : o.components())
    if (fits(c.get())) return c.get();
  throw FieldError("object '" + o.name + "' has no component of type '" + wantName + "'");
}

// The object must not be null; a null component gives a reference to the object alone.
std::string refText(const SceneObject* o, const Component* c) {
  std::string s = "@" + (o->fileId().empty() ? o->path() : o->fileId());
  if (c) s += "/" + c->typeName();
  return s;
}

// ---- records ----

const TypeInfo& RecordCodec::info() const {
  const TypeInfo* t = findType(type);
  if (!t) throw FieldError(std::string("record type ") + type.name() + " is not reflected");
  return *t;
}

std::string RecordCodec::describe() const {
  // Looks the type up directly instead of through info(), which would throw while an error message
  // is being put together.
  const TypeInfo* t = findType(type);
  return "a record" + (t ? " '" + t->name + "'" : std::string()) + " (an object of its fields)";
}

// Fields the JSON does not name keep their values. Fields are written one by one, so an error part
// way leaves the earlier ones changed.
void RecordCodec::read(void* f, const json& v, LoadContext* ctx) const {
  if (!v.is_object()) mismatch(*this, v);
  const TypeInfo& t = info();
  for (auto& [key, value] : v.items()) {
    const FieldInfo* fi = t.field(key);
    if (!fi) throw FieldError("record '" + t.name + "' has no field '" + key + "'");
    try {
      fi->codec->read(fi->at(f), value, ctx);
    } catch (const FieldError& e) {
      // Each level puts its key in front, so a fault in field "pos" of a record held in "spawn"
      // reads "spawn: pos: ...".
      throw FieldError(key + ": " + e.what());
    }
  }
}

json RecordCodec::write(const void* f) const {
  json o = json::object();
  for (auto& fi : info().fields) o[fi.name] = fi.codec->write(fi.at(f));
  return o;
}

// Goes field by field instead of copying bytes, so that remap reaches each field's codec, nested
// records included.
void RecordCodec::copy(void* d, const void* s, const Remap& remap) const {
  for (auto& fi : info().fields) fi.codec->copy(fi.at(d), fi.at(s), remap);
}

// Asks each field's codec in turn and stops at the first match, building the path from the inside
// out: ".b" found within field "a" becomes ".a.b". Without a match, where is left alone.
bool RecordCodec::locate(const void* f, const void* ref, std::string& where) const {
  const TypeInfo* t = findType(type);
  if (!t) return false;
  for (auto& fi : t->fields) {
    std::string inner;
    if (fi.codec->locate(fi.at(f), ref, inner)) {
      where = "." + fi.name + inner;
      return true;
    }
  }
  return false;
}

}  // namespace engine::reflect
