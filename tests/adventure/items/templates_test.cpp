// Every item template loads and copies cleanly: its types, fields, inner references,
// sprites and sounds all exist.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine.h"

using namespace engine;

TEST(ItemTemplates, EveryOneCopiesWithoutAComplaint) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(GAME_ASSETS_DIR) / "templates" / "Adventure" / "Items";
  ASSERT_TRUE(fs::exists(dir));
  World w(WorldOptions{.assetsDir = GAME_ASSETS_DIR});
  int copied = 0;
  for (auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::string path = fs::relative(entry.path(), fs::path(GAME_ASSETS_DIR) / "templates").replace_extension().string();
    SCOPED_TRACE(path);
    // Far apart, so that no collector takes another template's copy.
    Ref<SceneObject> o = w.copy(path, Vec3{copied * 100.0f, 0, 0});
    EXPECT_TRUE(o.alive());
    ++copied;
  }
  EXPECT_GT(copied, 0);
  w.runFrame(0.02f);
  for (auto& line : w.log().lines()) ADD_FAILURE() << line;
  // Sprites and sounds that the templates name are files of the assets folder.
  for (auto& root : w.roots()) {
    std::vector<Component*> all;
    root->getAllInChildren<Component>(all, true);
    for (Component* c : all) {
      for (const char* field : {"image", "clip", "Destroyed", "controller", "sprite"}) {
        const reflect::TypeInfo* owner = nullptr;

        const reflect::FieldInfo* f = c->typeInfo() ? c->typeInfo()->field(field, &owner) : nullptr;
        if (!f) continue;
        json v = f->codec->write(f->at(owner->selfOf(c)));
        if (!v.is_string() || v.get<std::string>().empty()) continue;
        EXPECT_TRUE(w.assets().resolve(v.get<std::string>()).has_value())
            << root->name << ": " << c->typeName() << "." << field << " = " << v.get<std::string>();
      }
    }
  }
}
