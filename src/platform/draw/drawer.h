#pragma once
// Drawer: the facility that draws a world in frame step 8, with SDL's 2D renderer.
// Two back ends: a window's renderer, and an off-screen software renderer on a surface
// (screenshots, the headless runner). A world without a Drawer draws nothing.
//
// Order on screen: each camera (by depth) clears and draws the sprites and the canvases
// that live in the scene; then the screen canvases, by their sort order, over all.
#include <map>
#include <memory>
#include <string>

#include "core/facility.h"
#include "core/math.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;
typedef struct _TTF_Font TTF_Font;

namespace engine {

class World;

class Drawer : public Facility {
 public:
  // Draws into a window's renderer (not owned).
  explicit Drawer(SDL_Renderer* renderer);
  // Draws off-screen, at the world's screen size (resized to follow it).
  Drawer();
  ~Drawer() override;

  int order() const override { return 1000; }
  void draw(World& world) override;

  // Draws the world now and writes the picture to a PNG. False (and why, in error) when
  // it cannot; with a window back end it reads the window's pixels.
  bool savePng(World& world, const std::string& file, std::string* error = nullptr);
  SDL_Renderer* renderer() const { return renderer_; }

  // The font for text ("" for the system's DejaVu Sans).
  static std::string defaultFontPath();

 private:
  struct Impl;
  void ensureTarget(World& world);
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // the off-screen target, owned
  bool ownsRenderer_ = false;
  std::unique_ptr<Impl> impl_;
};

// Screenshot of a world: a world with a Drawer uses it; otherwise an off-screen drawer
// made on first use and kept with the world (outside its frame, so frames still draw
// nothing) draws it once. Writes a PNG.
bool screenshot(World& world, const std::string& file, std::string* error = nullptr);

}  // namespace engine
