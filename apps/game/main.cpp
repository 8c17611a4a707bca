// game: the game in a window. Loads scene 0 of the scene list and runs the frame loop in
// real time; the mouse acts as a finger, and real touches work as well.
//
//   game [--assets DIR] [--scene NAME] [--window W H] [--screenshot-after N FILE]
//
// With --screenshot-after the game runs N frames of 1/60 s, writes the window's picture
// to FILE (PNG) and exits: a check that runs under Xvfb.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "audio/sound_source.h"
#include "engine.h"
#include "input/input.h"
#include "netproto/settings.h"
#include "server/enet_server.h"
#include "input/sdl_input.h"
#include "prefs/preferences.h"
#include "render/drawer.h"
#include "render/screen.h"
#include "ui/pointer.h"

namespace {

struct Options {
  std::string assets = "assets";
  std::string scene;  // by name instead of scene 0
  int shotAfter = -1;
  std::string shotFile;
};

bool loadFirstScene(engine::World& world, const std::string& byName) {
  try {
    auto name = byName.empty() ? world.assets().sceneName(0) : std::optional<std::string>(byName);
    if (!name) {
      std::fprintf(stderr, "game: the scene list in %s is empty\n", world.assets().root().c_str());
      return false;
    }
    std::string path = world.assets().scenePath(*name);
    auto doc = engine::readJsonFile(path, "scenes/" + *name + ".json");
    world.replaceScene(engine::parseScene(doc, "scenes/" + *name + ".json", *name));
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "game: %s\n", e.what());
    return false;
  }
}

// With the shipped loopback settings and nothing listening on their port, the room
// service runs inside this game, so a second copy on the same machine can join it.
std::unique_ptr<server::EmbeddedService> startEmbeddedService(const std::string& assets) {
  std::string error;
  auto settings = netproto::loadConnectionSettings(assets + "/settings/network.json", &error);
  if (!settings) {
    std::fprintf(stderr, "game: no room service settings: %s\n", error.c_str());
    return nullptr;
  }
  std::string why;
  auto service = server::ensureServiceFor(*settings, &why);
  if (service) std::printf("game: room service started on %s:%u\n", settings->host.c_str(), unsigned(service->port()));
  else std::printf("game: no room service started here (%s)\n", why.c_str());
  return service;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"game: plays the game in a window"};
  Options opt;
  app.add_option("--assets", opt.assets, "the assets folder")->capture_default_str();
  app.add_option("--scene", opt.scene, "start in this scene (by name) instead of scene 0");
  std::vector<int> windowSize;
  app.add_option("--window", windowSize, "W H: the window's size in pixels (default 1280 720)")->expected(2);
  std::vector<std::string> shot;
  app.add_option("--screenshot-after", shot, "N FILE: write a PNG after N frames and exit")->expected(2);
  CLI11_PARSE(app, argc, argv);
  if (!shot.empty()) {
    try {
      opt.shotAfter = std::stoi(shot[0]);
    } catch (...) {
      opt.shotAfter = -1;
    }
    opt.shotFile = shot[1];
    if (opt.shotAfter < 0) {
      std::fprintf(stderr, "game: --screenshot-after takes a frame count (0 or more) and a file\n");
      return 2;
    }
  }

  // One finger is one pointer: SDL must not turn touches into mouse events or back.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "game: SDL cannot start: %s\n", SDL_GetError());
    return 1;
  }
  IMG_Init(IMG_INIT_PNG);

  auto service = startEmbeddedService(opt.assets);

  // Made on the heap so that it goes (with its drawer's textures) before the renderer.
  auto worldPtr = std::make_unique<engine::World>(engine::WorldOptions{.assetsDir = opt.assets, .name = "game"});
  engine::World& world = *worldPtr;
  world.log().setEcho([](const std::string& line) { std::printf("%s\n", line.c_str()); });
  auto& screen = engine::screen(world);
  if (windowSize.size() == 2 && windowSize[0] > 0 && windowSize[1] > 0) screen.setSize(windowSize[0], windowSize[1]);

  SDL_Window* window = SDL_CreateWindow("game", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen.width(),
                                        screen.height(), SDL_WINDOW_RESIZABLE);
  if (!window) {
    std::fprintf(stderr, "game: no window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    std::fprintf(stderr, "game: no renderer: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }

  // Sound through SDL_mixer when a device opens; silent (recording) otherwise.
  if (!world.facility<engine::Audio>().useMixer()) std::printf("game: no audio device, playing silent\n");
  // The player's remembered choices (sound muted, nickname), kept across runs.
  world.shared<engine::Preferences>().open(engine::Preferences::defaultPath());
  world.facility<engine::Audio>().setMuted(world.shared<engine::Preferences>().getBool("muted", false));
  world.facility<engine::Audio>().clickClip = "sounds/click.wav";
  engine::installPointerInput(world);
  world.addFacility(std::make_unique<engine::Drawer>(renderer));
  auto& input = engine::input(world);

  int status = 0;
  if (!loadFirstScene(world, opt.scene)) status = 1;

  Uint64 last = SDL_GetPerformanceCounter();
  const double freq = double(SDL_GetPerformanceFrequency());
  int frames = 0;
  bool running = status == 0;
  while (running) {
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer, &ww, &wh);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) running = false;
      engine::feedSdlEvent(input, e, ww, wh);
    }
    if (!running) break;
    screen.setSize(ww, wh);

    float dt;
    if (opt.shotAfter >= 0) {
      dt = 1.0f / 60;  // a check sees the same frames every time
    } else {
      Uint64 now = SDL_GetPerformanceCounter();
      dt = float((now - last) / freq);
      last = now;
      // A stall (a dragged window, a debugger) must not turn into one huge step.
      if (dt > 0.1f) dt = 0.1f;
    }
    world.runFrame(dt);
    ++frames;

    if (opt.shotAfter >= 0 && frames >= opt.shotAfter) {
      std::string why;
      auto* drawer = world.findFacility<engine::Drawer>();
      if (!drawer->savePng(world, opt.shotFile, &why)) {
        std::fprintf(stderr, "game: %s\n", why.c_str());
        status = 1;
      } else {
        std::printf("game: wrote %s after %d frames\n", opt.shotFile.c_str(), frames);
      }
      break;
    }
    SDL_RenderPresent(renderer);

    if (screen.quitRequested()) {
      if (opt.shotAfter >= 0) {
        std::fprintf(stderr, "game: the game quit after %d frames, before the screenshot\n", frames);
        status = 1;
      }
      break;
    }
    // The game turned the screen: turn the window to match.
    if ((screen.width() > screen.height()) != (ww > wh) && ww != wh) SDL_SetWindowSize(window, screen.width(), screen.height());
  }

  worldPtr.reset();
  service.reset();
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  IMG_Quit();
  SDL_Quit();
  return status;
}
