// game: the game in a window. Loads scene 0 of the scene list and runs the frame loop in
// real time; the mouse acts as a finger, and real touches work as well.
//
//   game [--assets DIR] [--scene NAME] [--window W H] [--screenshot-after N FILE]
//
// With --screenshot-after the game runs N frames of 1/60 s, writes the window's picture
// to FILE (PNG) and exits: a check that runs under Xvfb.
//
// On the desktop a loop calls frame() until the game ends; in the browser the page calls
// it once per animation frame (there is no loop of our own, and no room service inside).
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "audio/sound_source.h"
#include "engine.h"
#include "input/input.h"
#include "netproto/settings.h"
#include "input/sdl_input.h"
#include "net/network.h"
#include "prefs/preferences.h"
#include "scenes/PauseMenu.h"
#include "draw/drawer.h"
#include "render/screen.h"
#include "ui/pointer.h"
#include "ui/widgets.h"
#include "world/vocabulary.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "reflect/path.h"
#else
#include "server/enet_server.h"
#endif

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

#ifndef __EMSCRIPTEN__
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
#endif

// Everything a frame needs, made once before the first frame.
struct Game {
  Options opt;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<engine::World> world;
  Uint64 last = 0;
  double freq = 1;
  int frames = 0;
  int status = 0;
  double workSeconds = 0;  // time spent inside frame(), for the page's figures
  // The frame lengths the world was given, added up: the clock its network and timers
  // count in, which falls behind the wall clock when frames are late (each is at most
  // 0.1 s), so a page's tests can measure what the player saw in the game's own time.
  double gameSeconds = 0;
  // Whether a field is being edited. SDL starts with text input on at the desktop, where
  // it stays on; with an on-screen keyboard the first frame turns it off until a field is
  // edited; in the browser the page's own text box does it.
#ifdef __EMSCRIPTEN__
  bool textEntry = false;
#else
  bool textEntry = true;
#endif
};

// A field began or ended its edit: on a phone that shows or hides the keyboard. In the
// browser the page does it with a text box of its own (SDL has none there), which it also
// focuses during the tap itself, since a phone opens its keyboard only inside a touch.
void setTextEntry(Game& g, bool on) {
  if (on == g.textEntry) return;
  g.textEntry = on;
#ifdef __EMSCRIPTEN__
  EM_ASM({ if (Module.gameTextEntry) Module.gameTextEntry(!!$0); }, on);
#else
  engine::setSdlTextEntry(on);
#endif
}

// Mouse positions come in window units, touches in fractions; the game wants pixels of
// the drawing surface, which is larger on a high-density screen.
void scaleMouse(SDL_Event& e, SDL_Window* window, int ww, int wh) {
  int winW = 0, winH = 0;
  SDL_GetWindowSize(window, &winW, &winH);
  if (winW <= 0 || winH <= 0 || (winW == ww && winH == wh)) return;
  float sx = float(ww) / float(winW), sy = float(wh) / float(winH);
  if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
    e.button.x = int(float(e.button.x) * sx);
    e.button.y = int(float(e.button.y) * sy);
  } else if (e.type == SDL_MOUSEMOTION) {
    e.motion.x = int(float(e.motion.x) * sx);
    e.motion.y = int(float(e.motion.y) * sy);
  }
}

// The adventure's pause menus in the world (none in a battle, which never pauses on
// its own phone: the other phone plays on).
std::vector<game::PauseMenu*> pauseMenus(engine::World& world) {
  std::vector<game::PauseMenu*> all;
  for (auto& r : world.roots()) r->getAllInChildren<game::PauseMenu>(all);
  return all;
}

// The player looked away (the window hidden, the phone turned upright, the page in the
// background): a level waits for them behind its pause panel.
void pauseForAbsence(engine::World& world) {
  for (auto* p : pauseMenus(world))
    if (p->isActiveAndEnabled()) p->Pause();
}

// One frame: the window's events, one step of the world, the picture. False when the
// game is over (the window closed, the game quit, or the screenshot was written).
bool frame(Game& g) {
  Uint64 started = SDL_GetPerformanceCounter();
  engine::World& world = *g.world;
  auto& screen = engine::screen(world);
  auto& input = engine::input(world);
  int ww = 0, wh = 0;
  SDL_GetRendererOutputSize(g.renderer, &ww, &wh);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) return false;
    if (e.type == SDL_APP_WILLENTERBACKGROUND ||
        (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_MINIMIZED)))
      pauseForAbsence(world);
    scaleMouse(e, g.window, ww, wh);
    engine::feedSdlEvent(input, e, ww, wh);
  }
  screen.setSize(ww, wh);

  float dt;
  if (g.opt.shotAfter >= 0) {
    dt = 1.0f / 60;  // a check sees the same frames every time
  } else {
    Uint64 now = SDL_GetPerformanceCounter();
    dt = float((now - g.last) / g.freq);
    g.last = now;
    // A stall (a dragged window, a debugger, a page in the background) must not turn
    // into one huge step.
    if (dt > 0.1f) dt = 0.1f;
  }
  world.runFrame(dt);
  ++g.frames;
  g.gameSeconds += dt;
  setTextEntry(g, input.textEntryActive());

  if (g.opt.shotAfter >= 0 && g.frames >= g.opt.shotAfter) {
    std::string why;
    auto* drawer = world.findFacility<engine::Drawer>();
    if (!drawer->savePng(world, g.opt.shotFile, &why)) {
      std::fprintf(stderr, "game: %s\n", why.c_str());
      g.status = 1;
    } else {
      std::printf("game: wrote %s after %d frames\n", g.opt.shotFile.c_str(), g.frames);
    }
    return false;
  }
  SDL_RenderPresent(g.renderer);
  g.workSeconds += double(SDL_GetPerformanceCounter() - started) / g.freq;

  if (screen.quitRequested()) {
    if (g.opt.shotAfter >= 0) {
      std::fprintf(stderr, "game: the game quit after %d frames, before the screenshot\n", g.frames);
      g.status = 1;
    }
    return false;
  }
#ifndef __EMSCRIPTEN__
  // The game turned the screen: turn the window to match. (The page keeps its canvas in
  // landscape and asks the player to turn the phone instead.)
  if ((screen.width() > screen.height()) != (ww > wh) && ww != wh)
    SDL_SetWindowSize(g.window, screen.width(), screen.height());
#endif
  return true;
}

void shutDown(Game& g) {
  // The world (with its drawer's textures) goes before the renderer.
  g.world.reset();
  if (g.renderer) SDL_DestroyRenderer(g.renderer);
  if (g.window) SDL_DestroyWindow(g.window);
  IMG_Quit();
  SDL_Quit();
}

#ifdef __EMSCRIPTEN__
Game* theGame = nullptr;
std::string stateText;
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
// What the page reads for its tests and figures: the scene, the frame count, the time
// spent in frames, the game's own clock, the drawing surface, and where the hero is
// (null outside a level).
extern "C" EMSCRIPTEN_KEEPALIVE const char* game_state() {
  if (!theGame || !theGame->world) return "null";
  engine::World& world = *theGame->world;
  nlohmann::json state = {{"scene", world.sceneName()},
                          {"frames", theGame->frames},
                          {"workSeconds", theGame->workSeconds},
                          {"gameSeconds", theGame->gameSeconds},
                          {"width", engine::screen(world).width()},
                          {"height", engine::screen(world).height()},
                          {"hero", nullptr},
                          {"paused", false}};
  for (auto* p : pauseMenus(world))
    if (p->isActiveAndEnabled() && p->paused()) state["paused"] = true;
  if (auto* hero = world.findWithTag(game::tags::Player)) {
    auto p = hero->transform.position();
    state["hero"] = {p.x, p.y};
  }
  stateText = state.dump();
  return stateText.c_str();
}

// One value by the headless runner's path ("UI/EndScreen/Winner/Text.text"), as JSON, or
// {"error": why}: read only, for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE const char* game_get(const char* path) {
  nlohmann::json out;
  try {
    if (!theGame || !theGame->world) throw std::runtime_error("the game is not running");
    out = engine::resolveProperty(*theGame->world, path).get();
  } catch (const std::exception& e) {
    out = {{"error", e.what()}};
  }
  stateText = out.dump();
  return stateText.c_str();
}

namespace {
const char* fieldJson(engine::InputField* field) {
  if (!field) return "null";
  stateText = nlohmann::json{{"text", field->text}, {"limit", field->characterLimit}}.dump();
  return stateText.c_str();
}
engine::World* runningWorld() { return theGame && theGame->world ? theGame->world.get() : nullptr; }
}  // namespace

// The page's text box stands in for the keyboard SDL lacks in the browser. In a touch it
// asks whether the tap lands on a text field (x, y in drawing-surface pixels), so that it
// can focus its box while the tap still lets it open the keyboard: {"text", "limit"} of
// that field, or null.
extern "C" EMSCRIPTEN_KEEPALIVE const char* game_text_field_at(float x, float y) {
  auto* world = runningWorld();
  return fieldJson(world ? engine::inputFieldAt(*world, {x, y}) : nullptr);
}

// The field being edited, the same way (the page fills its box from it).
extern "C" EMSCRIPTEN_KEEPALIVE const char* game_text_field() {
  auto* world = runningWorld();
  return fieldJson(world ? engine::focusedInputField(*world) : nullptr);
}

// What the box's edits come to, for the next frame: text, with '\b' for each character
// erased, in the order they happened.
extern "C" EMSCRIPTEN_KEEPALIVE void game_type_text(const char* utf8) {
  if (auto* world = runningWorld(); world && utf8) engine::input(*world).typeText(utf8);
}

// What a finger at (x, y), in drawing-surface pixels, would press: the object's name, or
// null. The page's tests measure the controls' touch targets with it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* game_target_at(float x, float y) {
  auto* world = runningWorld();
  auto* router = world ? world->findFacility<engine::PointerRouter>() : nullptr;
  engine::SceneObject* o = router ? router->target(*world, {x, y}) : nullptr;
  stateText = o ? nlohmann::json(o->name).dump() : "null";
  return stateText.c_str();
}

// The page is hidden or turned upright: a level pauses (a battle plays on).
extern "C" EMSCRIPTEN_KEEPALIVE void game_pause() {
  if (auto* world = runningWorld()) pauseForAbsence(*world);
}

// The phone's back gesture: Escape, as the back key is on a phone (a level's pause
// panel, a match's question before leaving).
extern "C" EMSCRIPTEN_KEEPALIVE void game_back() {
  if (auto* world = runningWorld()) engine::input(*world).keyPress(engine::Key::Escape);
}

// Enter on the phone's keyboard, or the keyboard put away: the edit ends as with Return.
extern "C" EMSCRIPTEN_KEEPALIVE void game_end_text() {
  if (auto* world = runningWorld()) engine::input(*world).keyPress(engine::Key::Return);
}
#endif

int main(int argc, char** argv) {
  CLI::App app{"game: plays the game in a window"};
  auto game = std::make_unique<Game>();
  Options& opt = game->opt;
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

#ifndef __EMSCRIPTEN__
  auto service = startEmbeddedService(opt.assets);
#endif

  game->world = std::make_unique<engine::World>(engine::WorldOptions{.assetsDir = opt.assets, .name = "game"});
  engine::World& world = *game->world;
  world.log().setEcho([](const std::string& line) { std::printf("%s\n", line.c_str()); });
#ifndef __EMSCRIPTEN__
  // The same rule on every later connect: when the copy that served this machine has
  // quit, the next Retry finds no service and starts one here.
  engine::net::Network::of(world).setServiceStarter([&service](const netproto::ConnectionSettings& s) {
    if (service) return;
    service = server::ensureServiceFor(s);
    if (service) std::printf("game: room service started on %s:%u\n", s.host.c_str(), unsigned(service->port()));
  });
#endif
  auto& screen = engine::screen(world);
  if (windowSize.size() == 2 && windowSize[0] > 0 && windowSize[1] > 0) screen.setSize(windowSize[0], windowSize[1]);

  // In the browser the page sizes the canvas and the window follows it, with a drawing
  // surface of as many device pixels as the screen has.
  Uint32 flags = SDL_WINDOW_RESIZABLE;
#ifdef __EMSCRIPTEN__
  flags |= SDL_WINDOW_ALLOW_HIGHDPI;
#endif
  game->window = SDL_CreateWindow("game", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen.width(),
                                  screen.height(), flags);
  if (!game->window) {
    std::fprintf(stderr, "game: no window: %s\n", SDL_GetError());
    shutDown(*game);
    return 1;
  }
  game->renderer = SDL_CreateRenderer(game->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!game->renderer) game->renderer = SDL_CreateRenderer(game->window, -1, SDL_RENDERER_SOFTWARE);
  if (!game->renderer) {
    std::fprintf(stderr, "game: no renderer: %s\n", SDL_GetError());
    shutDown(*game);
    return 1;
  }

  // Sound through SDL_mixer when a device opens; silent (recording) otherwise.
  if (!world.facility<engine::Audio>().useMixer()) std::printf("game: no audio device, playing silent\n");
  // The player's remembered choices (sound muted, nickname), kept across runs.
  world.shared<engine::Preferences>().open(engine::Preferences::defaultPath());
  world.facility<engine::Audio>().setMuted(world.shared<engine::Preferences>().getBool("muted", false));
  world.facility<engine::Audio>().clickClip = "sounds/click.wav";
  engine::installPointerInput(world);
  world.addFacility(std::make_unique<engine::Drawer>(game->renderer));

  if (!loadFirstScene(world, opt.scene)) {
    shutDown(*game);
    return 1;
  }
  game->last = SDL_GetPerformanceCounter();
  game->freq = double(SDL_GetPerformanceFrequency());

#ifdef __EMSCRIPTEN__
  // The browser owns the loop: frame() runs once per animation frame until the game
  // ends. main returns at once; the game lives on in theGame.
  theGame = game.release();
  emscripten_set_main_loop_arg(
      [](void* g) {
        if (!frame(*static_cast<Game*>(g))) {
          emscripten_cancel_main_loop();
          shutDown(*static_cast<Game*>(g));
        }
      },
      theGame, 0, false);
  return 0;
#else
  while (frame(*game)) {
  }
  int status = game->status;
  game->world.reset();
  service.reset();
  shutDown(*game);
  return status;
#endif
}
