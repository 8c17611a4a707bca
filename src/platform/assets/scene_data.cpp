/*
 * Reads JSON files and turns them into plain data trees, refusing anything it does not know.
 * Objects are parsed recursively, and the text that locates an error grows with each level, so a
 * message leads from the file down to the faulty object. Component types and field names are
 * checked against the type registry here, but component field values are kept as raw JSON, since
 * references in them can only be resolved once the objects exist. The codec at the end links a
 * field to a template through the load context.
 */
#include "assets/scene_data.h"

#include <fstream>
#include <sstream>

#include "reflect/reflect.h"

namespace engine {
namespace {

using nlohmann::json;

// Picks the best label at hand: name, then id, then template, then the position counted from 1, so
// a nameless first entry is "object 1". It runs before the entry's type is checked and so must
// accept any JSON value.
std::string describeObject(const json& o, std::size_t index) {
  if (o.is_object()) {
    if (o.contains("name") && o["name"].is_string()) {
      std::string s = "object '" + o["name"].get<std::string>() + "'";
      if (o.contains("id") && o["id"].is_string()) s += " (#" + o["id"].get<std::string>() + ")";
      return s;
    }
    if (o.contains("id") && o["id"].is_string()) return "object #" + o["id"].get<std::string>();
    if (o.contains("template") && o["template"].is_string())
      return "object from template '" + o["template"].get<std::string>() + "'";
  }
  return "object " + std::to_string(index + 1);
}

[[noreturn]] void fail(const std::string& where, const std::string& what) { throw SceneError(where + ": " + what); }

// The codec knows nothing of files, so its error is caught and thrown again with the object and
// the key in front.
Vec3 readVec3(const json& v, const std::string& where, const char* key) {
  Vec3 p;
  try {
    reflect::codecFor<Vec3>().read(&p, v, nullptr);
  } catch (const reflect::FieldError& e) {
    fail(where, std::string("field '") + key + "': " + e.what());
  }
  return p;
}

// Parses one object and, through "children", all below it. A fault in a nested object reads like
// "scenes/Lobby.json: object 'Menu': object 'Button': ...". Optional members stay unset when their
// key is absent, which is how the builder tells "not given" from a given value such as false or 0.
ObjectData parseObject(const json& o, const std::string& parentWhere, std::size_t index) {
  std::string where = parentWhere + ": " + describeObject(o, index);
  if (!o.is_object()) fail(where, "expected an object { \"name\": ..., \"components\": [...] }");
  ObjectData d;
  for (auto& [key, v] : o.items()) {
    if (key == "id") {
      // An empty id is refused because an empty string in ObjectData means that the object has
      // none.
      if (!v.is_string() || v.get<std::string>().empty()) fail(where, "field 'id': expected a non-empty string");
      d.id = v.get<std::string>();
    } else if (key == "name") {
      if (!v.is_string()) fail(where, "field 'name': expected a string");
      d.name = v.get<std::string>();
    } else if (key == "tag") {
      if (!v.is_string()) fail(where, "field 'tag': expected a string");
      d.tag = v.get<std::string>();
    } else if (key == "active") {
      if (!v.is_boolean()) fail(where, "field 'active': expected true or false");
      d.active = v.get<bool>();
    } else if (key == "position") {
      d.position = readVec3(v, where, "position");
    } else if (key == "rotation") {
      float degrees = 0;
      try {
        reflect::codecFor<float>().read(&degrees, v, nullptr);
      } catch (const reflect::FieldError& e) {
        fail(where, std::string("field 'rotation' (degrees): ") + e.what());
      }
      d.rotation = degrees;
    } else if (key == "scale") {
      d.scale = readVec3(v, where, "scale");
      // A scale given as two numbers leaves depth unscaled: [2, 3] becomes (2, 3, 1). Position
      // gets no such treatment and keeps the z that the codec left.
      if (v.is_array() && v.size() == 2) d.scale->z = 1;
    } else if (key == "template") {
      if (!v.is_string() || v.get<std::string>().empty()) fail(where, "field 'template': expected a resource path");
      d.templatePath = v.get<std::string>();
    } else if (key == "children") {
      if (!v.is_array()) fail(where, "field 'children': expected a list of objects");
      for (std::size_t i = 0; i < v.size(); ++i) d.children.push_back(parseObject(v[i], where, i));
    } else if (key == "components") {
      if (!v.is_array()) fail(where, "field 'components': expected a list of components");
      for (std::size_t i = 0; i < v.size(); ++i) {
        const json& c = v[i];
        // The type test comes first because everything after it, the messages included, relies on
        // c["type"] being a string.
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
          fail(where, "component " + std::to_string(i + 1) + ": expected an object with a \"type\"");
        ComponentData cd;
        cd.type = c["type"].get<std::string>();
        const reflect::TypeInfo* t = reflect::findType(cd.type);
        if (!t || !t->isComponent) fail(where, "component '" + cd.type + "': unknown type");
        // Registered component types without a factory get a message of their own, apart from
        // misspelt names. The builder creates components through this same factory.
        if (!t->make) fail(where, "component '" + cd.type + "': this type cannot be placed in a scene");
        cd.fields = json::object();
        for (auto& [fk, fv] : c.items()) {
          if (fk == "type") continue;
          // Only the name is checked, inherited fields included if the lookup finds them; a value
          // of the wrong kind is reported when the builder applies the fields.
          if (!t->field(fk)) fail(where, "component '" + cd.type + "': unknown field '" + fk + "'");
          cd.fields[fk] = fv;
        }
        d.components.push_back(std::move(cd));
      }
    } else {
      fail(where, "unknown field '" + key +
                      "' (an object has id, name, tag, active, position, rotation, scale, template, children, components)");
    }
  }
  // A plain object always ends up with a name: its own, else its id, else "Object". A template
  // copy is left nameless on purpose, because the builder reads an empty name as "keep the
  // template's".
  if (d.name.empty() && d.templatePath.empty()) d.name = d.id.empty() ? "Object" : d.id;
  return d;
}

}  // namespace

// Opens path but names file in messages, so errors show the short form. An empty file opens well
// and then fails as invalid JSON.
nlohmann::json readJsonFile(const std::string& path, const std::string& file) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SceneError(file + ": cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  try {
    return json::parse(ss.str());
  } catch (const json::exception& e) {
    // Bad syntax, or a number beyond a double (1e400): either way not a file we can read.
    throw SceneError(file + ": not valid JSON: " + e.what());
  }
}

SceneData parseScene(const json& doc, const std::string& file, const std::string& name) {
  if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
    throw SceneError(file + ": expected { \"objects\": [ ... ] }");
  // "comment" may hold any value and is ignored; every other extra key is an error, so a misspelt
  // key cannot pass unnoticed.
  for (auto& [key, v] : doc.items())
    if (key != "objects" && key != "comment") throw SceneError(file + ": unknown field '" + key + "'");
  SceneData s;
  s.file = file;
  s.name = name;
  const json& objs = doc["objects"];
  for (std::size_t i = 0; i < objs.size(); ++i) s.roots.push_back(parseObject(objs[i], file, i));
  return s;
}

ObjectData parseTemplate(const json& doc, const std::string& file) {
  if (!doc.is_object() || !doc.contains("object")) throw SceneError(file + ": expected { \"object\": { ... } }");
  for (auto& [key, v] : doc.items())
    if (key != "object" && key != "comment") throw SceneError(file + ": unknown field '" + key + "'");
  // Whether "object" really holds an object is left to parseObject, which checks it for every
  // level.
  return parseObject(doc["object"], file, 0);
}

}  // namespace engine

// A template field is written as its resource path. Here, beside Template itself, so
// that the registry's codecs need not know what a template holds.
namespace engine::reflect {

// The field receives a plain pointer to a template it does not own. Null clears the field, while
// an empty string counts as a mismatch, not as "none". Without a load context there is nothing to
// look the path up in, so only null can be read then.
void CodecOf<const Template*>::read(void* f, const json& v, LoadContext* ctx) const {
  auto& t = *static_cast<const Template**>(f);
  if (v.is_null()) {
    t = nullptr;
    return;
  }
  if (!v.is_string() || v.get<std::string>().empty()) mismatch(*this, v);
  if (!ctx) throw FieldError("a template can only be named inside a scene or template file");
  t = ctx->templateByPath(v.get<std::string>());
}

// Writes the resource path, or null for no template, which are the forms read accepts, so a
// written value can be loaded again.
json CodecOf<const Template*>::write(const void* f) const {
  auto* t = *static_cast<const Template* const*>(f);
  return t ? json(t->path()) : json(nullptr);
}

}  // namespace engine::reflect
