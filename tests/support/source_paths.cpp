/*
 * Returns the two folder paths from macros fixed at compile time.
 */
#include "support/source_paths.h"

namespace game_test {
const char* assetsDir() { return GAME_SOURCE_ASSETS_DIR; }
const char* testDataDir() { return GAME_SOURCE_TEST_DATA_DIR; }
}  // namespace game_test
