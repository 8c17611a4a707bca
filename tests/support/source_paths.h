#pragma once
// Where the tests find the shipped assets and their own data. The folders are compiled
// into one file (source_paths.cpp) rather than into every test's command line: a test's
// object then does not depend on where the clone is, and the compiler cache serves it
// to a clone anywhere else. Every test file sees this header (the build includes it
// first), so GAME_ASSETS_DIR needs no include of its own.
namespace game_test {
const char* assetsDir();
const char* testDataDir();
}  // namespace game_test

#define GAME_ASSETS_DIR ::game_test::assetsDir()
#define GAME_TEST_DATA_DIR ::game_test::testDataDir()
