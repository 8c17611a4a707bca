/*
 * Turns a text path into a Property, a pair of get and set functions that speak JSON.
 * resolveProperty splits the path, picks the object itself, its transform or a reflected component
 * field, and builds a Property for that whole value; narrow then limits it to any parts named
 * after the field. The functions hold a Ref and test it on each call, so a Property kept after its
 * target has gone throws PathError. Component setters also keep a plain pointer to the World,
 * which must outlive them.
 */
#include "reflect/path.h"

#include "core/scene_object.h"
#include "core/world.h"
#include "reflect/reflect.h"

namespace engine {
namespace {

using nlohmann::json;

// Resolves "@id" and "@Object/Path" against the live world.
class WorldContext : public reflect::LoadContext {
 public:
  explicit WorldContext(World& w) : w_(w) {}
  // The id is tried as a file id first and only then as an object path, so "@hero" looks up
  // "#hero" before "hero".
  SceneObject* objectById(std::string_view id) override {
    if (auto* o = w_.find("#" + std::string(id))) return o;
    return w_.find(id);
  }
  // Turning the failure into a FieldError lets the component setter catch it and add the full
  // path.
  const Template* templateByPath(std::string_view path) override {
    try {
      return &w_.templ(path);
    } catch (const std::exception& e) {
      throw reflect::FieldError(e.what());
    }
  }

 private:
  World& w_;
};

// The result has at least one element, which resolveProperty relies on when it takes the front: an
// empty string gives one empty part, because the loop also runs when start equals the size.
// "position.x" gives "position" and "x".
std::vector<std::string> splitDots(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    auto d = s.find('.', start);
    if (d == std::string_view::npos) d = s.size();
    out.emplace_back(s.substr(start, d - start));
    start = d + 1;
  }
  return out;
}

// Vectors and colours are arrays in JSON; their parts are also reachable by letter.
int letterIndex(const std::string& k) {
  if (k == "x" || k == "r") return 0;
  if (k == "y" || k == "g") return 1;
  if (k == "z" || k == "b") return 2;
  if (k == "a") return 3;
  return -1;
}

// Returns a pointer into v, so it is valid only while that JSON value lives and is not
// restructured.
json* step(json& v, const std::string& key, const std::string& full) {
  if (v.is_object()) {
    // Indexing a JSON object with an unknown key would insert it, so the key must be known to
    // exist first.
    if (!v.contains(key)) throw PathError(full + ": no field '" + key + "'");
    return &v[key];
  }
  if (v.is_array()) {
    int i = letterIndex(key);
    if (i < 0) {
      try {
        i = std::stoi(key);
      } catch (...) {
        throw PathError(full + ": '" + key + "' is not an index");
      }
    }
    // Letters need this check too: "z" becomes index 2, which a two-element array does not have.
    if (i < 0 || i >= static_cast<int>(v.size())) throw PathError(full + ": index " + key + " is out of range");
    return &v[i];
  }
  throw PathError(full + ": '" + key + "' goes inside a plain value");
}

// A property of a whole JSON value, narrowed to a sub-path inside it.
Property narrow(Property whole, std::vector<std::string> sub, std::string full) {
  if (sub.empty()) return whole;
  Property p;
  // The walk runs on a local copy of the whole value, and the part found is copied out before that
  // copy is destroyed.
  p.get = [whole, sub, full] {
    json v = whole.get();
    json* cur = &v;
    for (auto& k : sub) cur = step(*cur, k, full);
    return *cur;
  };
  // Writing a part reads the whole value, replaces the part and writes everything back, so the
  // field's own setter still checks the result. Setting "y" to 5 on [1, 2, 3] passes [1, 5, 3] on.
  // The value is fetched again on each call, so changes made since the last one are kept.
  p.set = [whole, sub, full](const json& value) {
    json v = whole.get();
    json* cur = &v;
    for (auto& k : sub) cur = step(*cur, k, full);
    *cur = value;
    whole.set(v);
  };
  return p;
}

// The field name is checked here, so an unknown one fails while the path is being resolved and not
// at the first get or set.
Property objectProperty(SceneObject& o, const std::string& field, const std::string& full) {
  Ref<SceneObject> ref(o);
  auto live = [ref, full]() -> SceneObject& {
    if (!ref) throw PathError(full + ": the object is gone");
    return *ref.get();
  };
  if (field == "name")
    return {[live] { return json(live().name); }, [live](const json& v) { live().name = v.get<std::string>(); }};
  if (field == "tag")
    return {[live] { return json(live().tag.str()); }, [live](const json& v) { live().tag = v.get<std::string>(); }};
  if (field == "active")
    return {[live] { return json(live().activeSelf()); }, [live](const json& v) { live().setActive(v.get<bool>()); }};
  if (field == "activeInHierarchy")
    return {[live] { return json(live().activeInHierarchy()); }, [full](const json&) { throw PathError(full + ": read only"); }};
  throw PathError(full + ": an object has name, tag, active and activeInHierarchy");
}

// World values go through the transform's methods, while local ones are read and assigned directly
// as members.
Property transformProperty(SceneObject& o, const std::string& field, const std::string& full) {
  Ref<SceneObject> ref(o);
  auto t = [ref, full]() -> Transform& {
    if (!ref) throw PathError(full + ": the object is gone");
    return ref.get()->transform;
  };
  // The codec reports a bad value as FieldError; callers of a path expect PathError with the path
  // in front. A point holds no references, so no load context is passed.
  auto vec = [full](const json& v) {
    Vec3 p;
    try {
      reflect::codecFor<Vec3>().read(&p, v, nullptr);
    } catch (const reflect::FieldError& e) {
      throw PathError(full + ": " + e.what());
    }
    return p;
  };
  auto out = [](Vec3 p) { return reflect::codecFor<Vec3>().write(&p); };
  // Going through the float codec refuses non-numbers and values beyond a float's range, such as
  // 1e39.
  auto degrees = [full](const json& v) {
    float d = 0;
    try {
      reflect::codecFor<float>().read(&d, v, nullptr);
    } catch (const reflect::FieldError& e) {
      throw PathError(full + ": " + e.what());
    }
    return d;
  };
  if (field == "position")
    return {[t, out] { return out(t().position()); }, [t, vec](const json& v) { t().setPosition(vec(v)); }};
  if (field == "localPosition")
    return {[t, out] { return out(t().localPosition); }, [t, vec](const json& v) { t().localPosition = vec(v); }};
  // Both spellings reach the same local scale; no world scale is offered.
  if (field == "scale" || field == "localScale")
    return {[t, out] { return out(t().localScale); }, [t, vec](const json& v) { t().localScale = vec(v); }};
  if (field == "rotation")
    return {[t] { return json(t().rotation()); }, [t, degrees](const json& v) { t().setRotation(degrees(v)); }};
  if (field == "localRotation")
    return {[t] { return json(t().localRotation); }, [t, degrees](const json& v) { t().localRotation = degrees(v); }};
  throw PathError(full + ": a transform has position, localPosition, rotation, localRotation and scale");
}

}  // namespace

// The last slash ends the object and the first dot after it ends the type, so object paths may
// contain slashes and dots. "A/Hero/Play.components.scoreToWin" gives "A/Hero", "Play" and
// "components.scoreToWin".
ParsedPath splitPath(std::string_view path) {
  ParsedPath p;
  auto slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = last.find('.');
  if (slash == std::string_view::npos || dot == std::string_view::npos)
    throw PathError(std::string(path) + ": expected Object/Type.field");
  p.object = std::string(path.substr(0, slash));
  p.type = std::string(last.substr(0, dot));
  p.rest = std::string(last.substr(dot + 1));
  return p;
}

SceneObject& findObject(World& w, std::string_view objectPath) {
  SceneObject* o = w.find(objectPath);
  if (!o) throw PathError("no object '" + std::string(objectPath) + "'");
  return *o;
}

// The type is looked up by name on the one object the path leads to; a missing object and a
// missing component give different messages.
Component& findComponent(World& w, const ParsedPath& p) {
  SceneObject& o = findObject(w, p.object);
  Component* c = o.getByTypeName(p.type);
  if (!c) throw PathError("object '" + p.object + "' has no component '" + p.type + "'");
  return *c;
}

Property resolveProperty(World& w, std::string_view path) {
  std::string full(path);
  ParsedPath p = splitPath(path);
  auto parts = splitDots(p.rest);
  std::string field = parts.front();
  std::vector<std::string> sub(parts.begin() + 1, parts.end());
  // "Object" and "Transform" are taken before the component lookup, so a component type with
  // either name cannot be reached by path.
  if (p.type == "Object") return narrow(objectProperty(findObject(w, p.object), field, full), sub, full);
  if (p.type == "Transform") return narrow(transformProperty(findObject(w, p.object), field, full), sub, full);

  Component& c = findComponent(w, p);
  // Receives the type that declares the field, possibly a base of the component's type. The
  // field's address function expects a pointer to exactly that type, hence owner->selfOf in both
  // functions below.
  const reflect::TypeInfo* owner = nullptr;
  const reflect::FieldInfo* f = c.typeInfo() ? c.typeInfo()->field(field, &owner) : nullptr;
  if (!f) throw PathError(full + ": '" + p.type + "' has no field '" + field + "'");
  Ref<Component> ref(c);
  World* world = &w;
  Property whole;
  // f and owner can be kept as plain pointers because registered types stay at fixed addresses and
  // are not removed.
  whole.get = [ref, f, owner, full] {
    if (!ref) throw PathError(full + ": the component is gone");
    return f->codec->write(f->at(owner->selfOf(ref.get())));
  };
  whole.set = [ref, f, owner, full, world](const json& v) {
    if (!ref) throw PathError(full + ": the component is gone");
    // References and templates in the new value are resolved when it is set, against the world as
    // it is then.
    WorldContext ctx(*world);
    try {
      f->codec->read(f->at(owner->selfOf(ref.get())), v, &ctx);
    } catch (const reflect::FieldError& e) {
      throw PathError(full + ": " + e.what());
    }
  };
  return narrow(whole, sub, full);
}

}  // namespace engine
