// Scene and template files as anyone might write them. A file either loads, and the
// world it builds runs a few frames (physics included) without a fault, or it fails as a
// bad file (SceneError). Anything else escaping is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::World world(engine::WorldOptions{.assetsDir = GAME_ASSETS_DIR, .lockstepLoads = true});
  fuzz_support::noService(world);
  try {
    nlohmann::json doc;
    try {
      doc = nlohmann::json::parse(data, data + size);
    } catch (const nlohmann::json::exception&) {
      return 0;  // not JSON (the loader turns this into a SceneError; see scene_data.cpp)
    }
    engine::SceneData scene;
    if (doc.is_object() && doc.contains("object")) {
      // A template file: its tree stands alone in an otherwise empty scene.
      scene.file = "templates/Fuzz.json";
      scene.name = "Fuzz";
      scene.roots.push_back(engine::parseTemplate(doc, scene.file));
    } else {
      scene = engine::parseScene(doc, "scenes/Fuzz.json", "Fuzz");
    }
    world.replaceScene(scene);
  } catch (const engine::SceneError&) {
    return 0;
  }
  // Long enough for first frames, a few physics steps and the routines they start.
  for (int i = 0; i < 6; ++i) world.runFrame(0.05f);
  return 0;
}
