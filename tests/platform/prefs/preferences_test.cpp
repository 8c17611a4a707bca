/*
 * Checks a key-value settings store against real files. A second store opens the path a first one
 * wrote, so the values have to travel through the file. The fixture gives each test its own
 * temporary directory and removes it afterwards.
 */
#include "prefs/preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct PrefsFile : ::testing::Test {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("prefs_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Must stay below dir, since members are initialised in declaration order.
  std::string file = (dir / "preferences.json").string();
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(PrefsFile, ChoicesSurviveAReopen) {
  engine::Preferences a;
  a.open(file);
  a.set("nickname", std::string("Wanderer"));
  a.set("muted", true);

  // The first store is still alive and was given no save call, so each set must already have
  // reached the file.
  engine::Preferences b;
  b.open(file);
  EXPECT_EQ(b.getString("nickname"), "Wanderer");
  EXPECT_TRUE(b.getBool("muted", false));
  EXPECT_FALSE(b.getString("missing"));
  EXPECT_TRUE(b.getBool("nickname", true)) << "a value of another kind reads as the fallback";
}

TEST_F(PrefsFile, ABrokenFileIsKeptAsideAndStartsEmpty) {
  // The temporary stream closes at the semicolon, so the text is on disk before open reads it.
  std::ofstream(file) << "{ not json";
  engine::Preferences p;
  p.open(file);
  EXPECT_FALSE(p.getString("nickname"));
  EXPECT_TRUE(std::filesystem::exists(file + ".bad"));
  p.set("nickname", std::string("Again"));
  engine::Preferences q;
  q.open(file);
  EXPECT_EQ(q.getString("nickname"), "Again");
}

TEST(Prefs, WithoutAFileNothingIsWritten) {
  engine::Preferences p;
  p.set("muted", true);
  EXPECT_TRUE(p.getBool("muted", false));
  EXPECT_TRUE(p.path().empty());
}

}  // namespace
