/*
 * Turns parsed object data into detached object trees in two passes. The first creates the objects
 * and components, records their ids and queues the field values; the second writes the fields,
 * when every object a reference may name exists. Each copied template runs both passes in a
 * context of its own, so its ids stay private to that copy. SceneBuild spreads the first pass over
 * several calls, and cloning follows the same pattern with a map from source addresses to copies
 * in place of ids.
 */
#include "assets/instantiate.h"

#include <map>

#include "assets/assets.h"
#include "core/scene_object.h"
#include "core/world.h"
#include "reflect/reflect.h"

namespace engine {
namespace {

// Up to 16 templates may nest inside one another; the 17th fails. Parsing a template does not open
// the templates it names, so one that copies itself is only noticed here, and without the limit
// build would recurse until the stack ran out.
constexpr int kMaxTemplateDepth = 16;

// Neither pointer owns anything: the component belongs to its object and the data to the parsed
// file. Both must live until applyFields has run.
struct PendingFields {
  Component* component;
  const ComponentData* data;
  std::string where;
};

// The ids of one file and the fields waiting for them.
class FileContext : public reflect::LoadContext {
 public:
  FileContext(World& w, std::string file, int depth) : world(w), file(std::move(file)), depth(depth) {}
  SceneObject* objectById(std::string_view id) override {
    auto it = ids.find(std::string(id));
    return it == ids.end() ? nullptr : it->second;
  }
  const Template* templateByPath(std::string_view path) override {
    try {
      return &world.assets().templ(path);
    } catch (const SceneError& e) {
      // Passed on as a FieldError so that applyFields can catch it and add the object, component
      // and field to the message.
      throw reflect::FieldError(e.what());
    }
  }
  World& world;
  std::string file;
  int depth;
  std::map<std::string, SceneObject*> ids;
  std::vector<PendingFields> pending;
};

std::string describe(const ObjectData& d) {
  std::string s = d.name.empty() ? "object from template '" + d.templatePath + "'" : "object '" + d.name + "'";
  if (!d.id.empty()) s += " (#" + d.id + ")";
  return s;
}

std::unique_ptr<SceneObject> build(FileContext& ctx, const ObjectData& d, const std::string& parentWhere);

// Writes the queued values in the order they were queued. The queue is not emptied, so a second
// call would write everything again.
void applyFields(FileContext& ctx) {
  for (auto& p : ctx.pending) {
    const reflect::TypeInfo* t = p.component->typeInfo();
    for (auto& [key, value] : p.data->fields.items()) {
      const reflect::TypeInfo* owner = nullptr;
      // A field may be declared by a base of the component's type. The lookup also reports that
      // owner, whose selfOf gives the address the field is reached from.
      const reflect::FieldInfo* f = t->field(key, &owner);
      if (!f) throw SceneError(p.where + ": component '" + t->name + "': unknown field '" + key + "'");
      try {
        f->codec->read(f->at(owner->selfOf(p.component)), value, &ctx);
      } catch (const reflect::FieldError& e) {
        throw SceneError(p.where + ": component '" + t->name + "': field '" + key + "': " + e.what());
      }
    }
  }
}

void addComponents(FileContext& ctx, SceneObject& o, const ObjectData& d, const std::string& where,
                   bool overrideExisting) {
  for (auto& cd : d.components) {
    const reflect::TypeInfo* t = reflect::findType(cd.type);
    if (!t || !t->make) throw SceneError(where + ": component '" + cd.type + "': unknown type");
    // On a template copy, an entry whose type the object already has changes that component and
    // leaves its unnamed fields alone. Otherwise a component is added, so a plain object with two
    // entries of one type gets two components.
    Component* target = overrideExisting ? o.getByTypeName(cd.type) : nullptr;
    if (!target) {
      target = &o.addComponent(t->make());
    }
    ctx.pending.push_back(PendingFields{target, &cd, where});
  }
}

// Builds one object and, recursively, its children. The id is registered before the children are
// built, and the fields of this file stay queued in ctx for the caller to apply.
std::unique_ptr<SceneObject> build(FileContext& ctx, const ObjectData& d, const std::string& parentWhere) {
  std::string where = parentWhere + ": " + describe(d);
  std::unique_ptr<SceneObject> o;
  if (!d.templatePath.empty()) {
    if (ctx.depth >= kMaxTemplateDepth) throw SceneError(where + ": templates nest too deep (a template that copies itself?)");
    const Template* t;
    try {
      t = &ctx.world.assets().templ(d.templatePath);
    } catch (const SceneError& e) {
      throw SceneError(where + ": " + e.what());
    }
    // Messages from inside the template start with the template's own file, since that is where
    // the mistake is to be mended.
    FileContext inner(ctx.world, t->file(), ctx.depth + 1);
    o = build(inner, t->root(), t->file());
    // Must come before the outer file's fields are applied, so that overrides win: if the template
    // says speed 3 and the copy says 5, 3 is written here and 5 later, by the applyFields call for
    // ctx.
    applyFields(inner);
    if (!d.name.empty()) o->name = d.name;
    addComponents(ctx, *o, d, where, true);
  } else {
    o = std::make_unique<SceneObject>(ctx.world, d.name);
    addComponents(ctx, *o, d, where, false);
  }
  if (!d.id.empty()) {
    if (ctx.ids.count(d.id)) throw SceneError(where + ": the id '" + d.id + "' is used twice in this file");
    ctx.ids[d.id] = o.get();
    StagedAccess::setFileId(*o, d.id);
  }
  // Values absent from the data are skipped, so a template copy keeps what the template set.
  if (d.tag) o->tag = *d.tag;
  if (d.active) o->setActive(*d.active);
  if (d.position) o->transform.localPosition = *d.position;
  if (d.rotation) o->transform.localRotation = *d.rotation;
  if (d.scale) o->transform.localScale = *d.scale;
  // Children listed beside a template are added after the template's own; they do not replace
  // them.
  for (auto& ch : d.children) {
    StagedAccess::addChild(*o, build(ctx, ch, where));
  }
  return o;
}

// First pass of a clone: makes the objects and components, and notes which copy stands for which
// original. Fields wait until remap holds the whole tree, since a component may refer to an object
// visited later.
void cloneTree(World& world, const SceneObject& src, SceneObject& dst, reflect::Remap& remap,
               std::vector<std::pair<const Component*, Component*>>& pairs) {
  remap.to[&src] = &dst;
  dst.tag = src.tag;
  dst.setActive(src.activeSelf());
  dst.transform.localPosition = src.transform.localPosition;
  dst.transform.localRotation = src.transform.localRotation;
  dst.transform.localScale = src.transform.localScale;
  if (!src.fileId().empty()) StagedAccess::setFileId(dst, src.fileId());
  for (auto& c : src.components()) {
    const reflect::TypeInfo* t = c->typeInfo();
    // A type without a factory cannot be made anew, so the whole clone fails; the caller's
    // unique_ptr then frees the part already built.
    if (!t || !t->make) throw SceneError("cannot copy '" + src.path() + "': component '" + c->typeName() +
                                         "' is not a registered scene type");
    Component& n = dst.addComponent(t->make());
    remap.to[c.get()] = &n;
    pairs.emplace_back(c.get(), &n);
  }
  for (auto& ch : src.children()) {
    auto copy = std::make_unique<SceneObject>(world, ch->name);
    SceneObject& ref = *copy;
    StagedAccess::addChild(dst, std::move(copy));
    cloneTree(world, *ch, ref, remap, pairs);
  }
}

}  // namespace

std::unique_ptr<SceneObject> buildObject(World& world, const ObjectData& data, const std::string& file) {
  FileContext ctx(world, file, 0);
  auto o = build(ctx, data, file);
  applyFields(ctx);
  return o;
}

std::vector<std::unique_ptr<SceneObject>> buildScene(World& world, const SceneData& scene) {
  FileContext ctx(world, scene.file, 0);
  std::vector<std::unique_ptr<SceneObject>> out;
  for (auto& r : scene.roots) out.push_back(build(ctx, r, scene.file));
  applyFields(ctx);
  return out;
}

struct SceneBuild::Impl {
  SceneData scene;
  FileContext ctx;
  std::vector<std::unique_ptr<SceneObject>> built;
  std::size_t next = 0;
  bool fieldsSet = false;
  // ctx takes its file name from the member scene, which must therefore stay declared before ctx;
  // the parameter has been moved from by then.
  Impl(World& w, SceneData s) : scene(std::move(s)), ctx(w, scene.file, 0) {}
};

SceneBuild::SceneBuild(World& world, SceneData scene) : impl_(std::make_unique<Impl>(world, std::move(scene))) {
  impl_->built.reserve(impl_->scene.roots.size());
}
SceneBuild::~SceneBuild() = default;

// With 5 top objects, step(2) builds 2, 2 and 1, and the third call also sets the fields and
// returns true. An empty scene is finished by its first step. Fields are set in one go, whatever
// the count.
bool SceneBuild::step(std::size_t roots) {
  Impl& m = *impl_;
  for (std::size_t k = 0; k < roots && m.next < m.scene.roots.size(); ++k, ++m.next)
    m.built.push_back(build(m.ctx, m.scene.roots[m.next], m.scene.file));
  // Fields wait for the last object: a reference may name any object of the file.
  if (m.next == m.scene.roots.size() && !m.fieldsSet) {
    applyFields(m.ctx);
    m.fieldsSet = true;
  }
  return m.fieldsSet;
}

bool SceneBuild::done() const { return impl_->fieldsSet; }
const SceneData& SceneBuild::scene() const { return impl_->scene; }
// Call this once done() is true; earlier, the objects would leave without their fields.
std::vector<std::unique_ptr<SceneObject>> SceneBuild::take() { return std::move(impl_->built); }

bool SceneBuild::release(std::size_t roots) {
  Impl& m = *impl_;
  // The queue points into the parsed data, so it goes first, and whole.
  std::vector<PendingFields>().swap(m.ctx.pending);
  // The ids are about as many as the objects: as many of them go in a slice.
  auto& ids = m.ctx.ids;
  auto end = ids.begin();
  // With 3 top objects and 5 ids, release(2) leaves 1 and 3, then 0 and 1, and the third call
  // returns true. A count of 0 frees neither ids nor data. The ids' object pointers are dropped
  // without being followed, as the objects now belong to whoever took them.
  for (std::size_t k = 0; k < roots && end != ids.end(); ++k) ++end;
  ids.erase(ids.begin(), end);
  auto& data = m.scene.roots;
  for (std::size_t k = 0; k < roots && !data.empty(); ++k) data.pop_back();
  return ids.empty() && data.empty();
}

std::unique_ptr<SceneObject> cloneObject(World& world, const SceneObject& original) {
  auto root = std::make_unique<SceneObject>(world, original.name);
  reflect::Remap remap;
  std::vector<std::pair<const Component*, Component*>> pairs;
  cloneTree(world, original, *root, remap, pairs);
  for (auto& [src, dst] : pairs)
    for (const reflect::TypeInfo* t = src->typeInfo(); t; t = t->base()) {
      if (!t->selfOf) continue;
      void* s = t->selfOf(const_cast<Component*>(src));
      void* d = t->selfOf(dst);
      for (auto& f : t->fields) f.codec->copy(f.at(d), f.at(s), remap);
    }
  return root;
}

}  // namespace engine
