// The battle screens drawn at a small phone's size (800 × 360): the hint stays readable,
// the end screen gives the final score, and the world stays under the panels. With
// BATTLE_SCREENS_DIR set, the pictures are kept there to be looked at.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "battle/match/GameManager.h"
#include "battle/match/GameUIManager.h"
#include "engine.h"
#include "render/camera.h"
#include "draw/drawer.h"
#include "render/screen.h"
#include "render/sprite_drawer.h"
#include "ui/canvas.h"
#include "ui/rect_transform.h"
#include "ui/widgets.h"

namespace {

constexpr int kWidth = 800, kHeight = 360;

struct Picture {
  SDL_Surface* s = nullptr;
  explicit Picture(const std::string& file) {
    if (SDL_Surface* raw = IMG_Load(file.c_str())) {
      s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(raw);
    }
  }
  ~Picture() {
    if (s) SDL_FreeSurface(s);
  }
  Uint32 at(int x, int y) const { return static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] & 0xFFFFFF; }
};

// Relative luminance of an sRGB colour, as the contrast rule defines it.
double luminance(Uint32 rgb) {
  auto channel = [](Uint32 v) {
    double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((rgb >> 16) & 255) + 0.7152 * channel((rgb >> 8) & 255) + 0.0722 * channel(rgb & 255);
}

double contrast(Uint32 a, Uint32 b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct BattleScreens : ::testing::TestWithParam<const char*> {
  engine::World w{engine::WorldOptions{.assetsDir = GAME_ASSETS_DIR, .lockstepLoads = true}};

  void SetUp() override {
    engine::screen(w).setSize(kWidth, kHeight);
    w.loadScene(GetParam());
    for (int i = 0; i < 10 && !w.find("Match"); ++i) w.runFrame(1 / 60.f);
    ASSERT_NE(w.find("Match"), nullptr);
    w.runFrame(1 / 60.f);
  }
  game::GameManager& gm() { return *game::GameManager::Instance(w); }
  game::GameUIManager& ui() { return *w.find("Match")->get<game::GameUIManager>(); }

  // Draws the phone's screen; kept when asked for, under this name.
  std::string shoot(const std::string& name) {
    const char* keep = std::getenv("BATTLE_SCREENS_DIR");
    std::filesystem::path dir = keep ? keep : std::filesystem::temp_directory_path().string();
    std::string file = (dir / (std::string(GetParam()) + "_" + name + ".png")).string();
    std::string err;
    EXPECT_TRUE(engine::screenshot(w, file, &err)) << err;
    if (!keep) cleanup_.push_back(file);
    return file;
  }
  void TearDown() override {
    for (auto& f : cleanup_) std::filesystem::remove(f);
  }

  // An element's rectangle in screen pixels (top-left origin): x0, y0, x1, y1.
  std::array<int, 4> onScreen(const char* path) {
    auto* o = w.find(path);
    EXPECT_NE(o, nullptr) << path;
    engine::UiFrame f = engine::uiFrameOf(*o);
    const float k = f.canvas->scaleFactor();
    engine::Vec2 a = f.toCanvas(f.local.min()), b = f.toCanvas(f.local.max());
    return {int(std::floor(a.x * k)), int(std::floor(kHeight - b.y * k)), int(std::ceil(b.x * k)),
            int(std::ceil(kHeight - a.y * k))};
  }

  std::vector<std::string> cleanup_;
};

// The hint in the corner is the one line a newcomer reads to learn the controls: at this
// size its letters stand at least 16 pixels tall and at 4.5 : 1 against what is behind
// them, over any ground.
TEST_P(BattleScreens, TheHintIsReadableAtEightHundredByThreeSixty) {
  gm().isGame = true;
  ui().StartGame();
  w.runFrame(1 / 60.f);
  auto* hint = w.find("UI/MobileUI/Hint");
  ASSERT_NE(hint, nullptr);
  auto* text = hint->get<engine::Text>();
  const float k = engine::uiFrameOf(*hint).canvas->scaleFactor();
  EXPECT_GE(text->fontSize * k, 16) << "font pixels";
  // Over the lightest ground there is: the whole view white.
  auto& floor = w.createObject("White floor");
  auto* cam = engine::Camera::main(w);
  const engine::Vec3 at = cam->transform().position();
  floor.transform.setPosition({at.x, at.y, 0});
  auto& d = floor.add<engine::SpriteDrawer>();
  d.tint = {1, 1, 1, 1};
  d.size = {60, 40};
  d.order = 100000;
  Picture p(shoot("hint"));
  ASSERT_NE(p.s, nullptr);
  auto r = onScreen("UI/MobileUI/Hint");
  // The text is the lightest in the hint's rectangle and its backing the darkest.
  Uint32 lightest = 0, darkest = 0xFFFFFF;
  for (int y = std::max(0, r[1]); y < std::min(kHeight, r[3]); ++y)
    for (int x = std::max(0, r[0]); x < std::min(kWidth, r[2]); ++x) {
      Uint32 c = p.at(x, y);
      if (luminance(c) > luminance(lightest)) lightest = c;
      if (luminance(c) < luminance(darkest)) darkest = c;
    }
  EXPECT_GE(contrast(lightest, darkest), 4.5) << std::hex << lightest << " on " << darkest;
}

// A weapon lying on the floor under the top band must not show through it: the band
// holds the score, and the players read it at a glance. Drawn over a red floor and over
// a blue one, the band looks the same.
TEST_P(BattleScreens, TheFloorStaysUnderTheTopBand) {
  gm().isGame = true;
  ui().StartGame();
  w.runFrame(1 / 60.f);
  auto& floor = w.createObject("Floor");
  const engine::Vec3 at = engine::Camera::main(w)->transform().position();
  floor.transform.setPosition({at.x, at.y, 0});
  auto& d = floor.add<engine::SpriteDrawer>();
  d.size = {60, 40};
  d.order = 100000;
  d.tint = {1, 0, 0, 1};
  Picture red(shoot("floor_red"));
  d.tint = {0, 0, 1, 1};
  Picture blue(shoot("floor_blue"));
  ASSERT_TRUE(red.s && blue.s);
  EXPECT_EQ(red.at(kWidth / 2, kHeight / 2), 0xFF0000u) << "the open field shows the floor";
  auto r = onScreen("UI/GameScreen/TopBar");
  int worst = 0;
  // Its edges are drawn blended over whole pixels: the inside is what counts.
  for (int y = r[1] + 3; y < r[3] - 3; ++y)
    for (int x = r[0] + 3; x < r[2] - 3; ++x)
      for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int((red.at(x, y) >> shift) & 255) - int((blue.at(x, y) >> shift) & 255)));
  EXPECT_LE(worst, 2) << "the floor shows through the band";
}

TEST_P(BattleScreens, TheEndScreenGivesTheFinalScore) {
  gm().components.scoreToWin = 2;
  gm().components.firstPlayerScore = 2;
  gm().components.secondPlayerScore = 1;
  gm().EndGame(game::Winner::FirstPlayer);
  w.runFrame(1 / 60.f);
  EXPECT_EQ(w.find("UI/EndScreen/Winner")->get<engine::Text>()->text, "P1 Win!");
  EXPECT_EQ(w.find("UI/EndScreen/FinalScore")->get<engine::Text>()->text, "Final score 2 | 1");
  shoot("end");
}

// What the match shows that is new to a player: waiting for the other player, and the
// question before leaving. Drawn to be looked at.
TEST_P(BattleScreens, TheWaitingNoteAndTheLeaveQuestionShow) {
  gm().isGame = true;
  ui().StartGame();
  ui().Waiting(true);
  w.runFrame(1 / 60.f);
  EXPECT_TRUE(w.find("UI/Waiting")->activeSelf());
  shoot("waiting");
  ui().Waiting(false);
  ui().AskLeave();
  w.runFrame(1 / 60.f);
  EXPECT_TRUE(w.find("UI/LeaveQuestion")->activeSelf());
  shoot("leave");
}

INSTANTIATE_TEST_SUITE_P(Arenas, BattleScreens, ::testing::Values("GameScene", "GameScene2"));

}  // namespace
