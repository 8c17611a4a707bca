// Every controller file the game ships is one the controller can run.
#include <gtest/gtest.h>

#include <filesystem>

#include "anim/controller_data.h"
#include "assets/scene_data.h"

namespace {

// Keeps going after a bad file, with the trace naming each one, so a single run lists all
// failures.
TEST(ShippedControllers, AllParse) {
  const std::filesystem::path root = std::filesystem::path(GAME_ASSETS_DIR) / "controllers";
  // A missing folder skips the test, while a folder without JSON files fails at the final count.
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no controllers folder";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    SCOPED_TRACE(entry.path().string());
    try {
      engine::ControllerData d = engine::parseController(engine::readJsonFile(entry.path().string(), entry.path().string()));
      EXPECT_FALSE(d.states.empty());
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
