/*
 * Manages the lifetime of a Drawer and routes a screenshot request to the world's own Drawer, or
 * to a spare one kept with the world.
 */
#include "render/drawer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include "core/world.h"
#include "render/screen.h"

namespace engine {

struct Drawer::Impl {};

Drawer::Drawer(SDL_Renderer* renderer) : renderer_(renderer), impl_(std::make_unique<Impl>()) {}
Drawer::Drawer() : impl_(std::make_unique<Impl>()) {}
// The renderer goes before the surface, as an SDL software renderer draws into its surface.
// Without ownsRenderer_ the renderer is left alone.
Drawer::~Drawer() {
  impl_.reset();
  if (ownsRenderer_ && renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

std::string Drawer::defaultFontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

void Drawer::ensureTarget(World&) {}
void Drawer::draw(World&) {}
bool Drawer::savePng(World&, const std::string&, std::string* error) {
  if (error) *error = "drawing is not there yet";
  return false;
}

bool screenshot(World& world, const std::string& file, std::string* error) {
  if (auto* d = world.findFacility<Drawer>()) return d->savePng(world, file, error);
  // Kept serves as the type that shared() looks up, so later calls reuse the same spare Drawer.
  struct Kept {
    std::unique_ptr<Drawer> drawer;
  };
  auto& kept = world.shared<Kept>();
  if (!kept.drawer) kept.drawer = std::make_unique<Drawer>();
  return kept.drawer->savePng(world, file, error);
}

}  // namespace engine
