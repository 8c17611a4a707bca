/*
 * Turns the state of a world into pixels through an SDL renderer. A draw first makes sure the
 * target fits the screen, then walks the cameras and canvases; sprites, images and words all end
 * as one tinted texture copy. Images, fonts and rendered words are cached between frames, and the
 * textures belong to the current renderer, so the caches are emptied before an owned renderer
 * goes. Text is measured by rendering it, into the same cache that drawing reads. Saving a picture
 * draws the world first, then writes out the target.
 */
#include "draw/drawer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "assets/assets.h"
#include "core/world.h"
#include "render/camera.h"
#include "render/rich_text.h"
#include "render/screen.h"
#include "render/sprite_drawer.h"
#include "ui/canvas.h"
#include "ui/rect_transform.h"
#include "ui/widgets.h"

namespace engine {

namespace {

Uint8 byte(float v) { return Uint8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }
Color mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// A point of a canvas, mapped to the screen: through the screen's scale for a screen
// canvas, through its transform and a camera for a canvas in the scene.
struct CanvasMap {
  Canvas* canvas;
  const Camera* camera;
  float factor;  // screen canvases: pixels per canvas unit
  int screenH;
  // Canvas y runs up and screen y runs down, so the screen branch subtracts from the height: with
  // factor 2 and a screen 600 pixels high, (10, 20) lands on (20, 560).
  Vec2 toScreen(Vec2 p) const {
    if (canvas->space == CanvasSpace::Screen) return {p.x * factor, screenH - p.y * factor};
    return camera->worldToScreen(canvas->transform().toWorld(Vec3(p.x, p.y, 0)));
  }
  // Screen pixels per canvas unit, for text sizes.
  float pixelsPerUnit() const {
    if (canvas->space == CanvasSpace::Screen) return factor;
    Vec2 a = toScreen({0, 0}), b = toScreen({0, 1});
    return (b - a).length();
  }
};

}  // namespace

// The drawing itself and its caches. The textures were made by r and are of no use to another
// renderer, so clear() must come before a change of r.
struct Drawer::Impl {
  SDL_Renderer* r = nullptr;
  struct Tex {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
  };
  std::unordered_map<std::string, Tex> textures;
  // Keyed by pixel size, with bold faces under the negated size: 24 is the regular face, -24 the
  // bold one. Null is a face that would not open.
  std::unordered_map<int, TTF_Font*> fonts;
  std::unordered_map<std::string, Tex> texts;  // rendered runs, cleared when large
  Tex white;
  bool ttf = false;
  std::unordered_map<std::string, bool> reported;
  // Set by draw() before anything is drawn: image() resolves paths through it and report() logs to
  // it.
  World* world = nullptr;

  ~Impl() { clear(); }
  // Must run while r still exists, since destroying an SDL renderer frees its textures too. Fonts
  // close before TTF_Quit(). Everything is reset, so a second call finds nothing to free twice.
  void clear() {
    for (auto& [k, t] : textures)
      if (t.tex) SDL_DestroyTexture(t.tex);
    for (auto& [k, t] : texts)
      if (t.tex) SDL_DestroyTexture(t.tex);
    for (auto& [k, f] : fonts)
      if (f) TTF_CloseFont(f);
    if (white.tex) SDL_DestroyTexture(white.tex);
    textures.clear();
    texts.clear();
    fonts.clear();
    white = {};
    if (ttf) TTF_Quit();
    ttf = false;
  }

  void report(const std::string& what) {
    if (world && reported.emplace(what, true).second) world->log().write(what);
  }

  Tex& whiteTex() {
    if (!white.tex) {
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
      SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
      white = {SDL_CreateTextureFromSurface(r, s), 1, 1};
      SDL_FreeSurface(s);
    }
    return white;
  }

  // An image by its path in the assets folder; a missing or bad file is reported once
  // and draws as a plain rectangle.
  Tex* image(const std::string& path) {
    if (path.empty()) return nullptr;
    auto it = textures.find(path);
    if (it != textures.end()) return it->second.tex ? &it->second : nullptr;
    Tex t;
    auto file = world->assets().resolve(path);
    if (!file) {
      report("image not found: " + path);
    } else if (SDL_Surface* s = IMG_Load(file->c_str())) {
      t = {SDL_CreateTextureFromSurface(r, s), s->w, s->h};
      SDL_FreeSurface(s);
      if (t.tex) SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
    } else {
      report("image cannot be read: " + path + ": " + IMG_GetError());
    }
    // Failures are stored as well. Entries of an unordered_map stay in place when it grows, so the
    // pointer returned holds until clear().
    auto& slot = textures[path] = t;
    return slot.tex ? &slot : nullptr;
  }

  // Bold comes from the bold face when the system has it (emulated bold smears at large
  // sizes); italic is always emulated.
  TTF_Font* font(int px, bool bold = false) {
    px = std::clamp(px, 1, 400);
    if (bold) {
      int key = -px;
      auto it = fonts.find(key);
      if (it != fonts.end()) return it->second;
      std::string path = Drawer::defaultFontPath();
      // DejaVuSans.ttf becomes DejaVuSans-Bold.ttf; without .ttf in the path, replace() would
      // throw. If the bold file does not open, the null is cached and runTexture() thickens the
      // regular face.
      path.replace(path.rfind(".ttf"), 4, "-Bold.ttf");
      return fonts[key] = TTF_OpenFont(path.c_str(), px);
    }
    if (!ttf) {
      if (TTF_Init() != 0) return nullptr;
      ttf = true;
    }
    auto it = fonts.find(px);
    if (it != fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(Drawer::defaultFontPath().c_str(), px);
    if (!f) report("font cannot be opened: " + Drawer::defaultFontPath());
    return fonts[px] = f;
  }

  void copy(Tex& t, const SDL_Rect* src, const SDL_FRect& dst, Color c, double angle = 0,
            SDL_RendererFlip flip = SDL_FLIP_NONE) {
    // The modulation stays on the texture, and one cached texture may serve objects of different
    // tints, so it is set anew before each copy. SDL turns the picture about the middle of dst.
    SDL_SetTextureColorMod(t.tex, byte(c.r), byte(c.g), byte(c.b));
    SDL_SetTextureAlphaMod(t.tex, byte(c.a));
    SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
    SDL_RenderCopyExF(r, t.tex, src, &dst, angle, nullptr, flip);
  }

  // ---- the scene ----
  void drawSprites(World& w, const Camera& cam) {
    std::vector<SpriteDrawer*> all;
    for (auto& root : w.roots()) root->getAllInChildren<SpriteDrawer>(all);
    std::stable_sort(all.begin(), all.end(), [](SpriteDrawer* a, SpriteDrawer* b) { return a->order < b->order; });
    float k = cam.unitsPerPixel();
    if (k <= 0) return;
    for (SpriteDrawer* d : all) {
      if (!d->isActiveAndEnabled() || d->object().destroyPending()) continue;
      Tex* t = image(d->image);
      Vec3 scale = d->transform().lossyScale();
      // A size not set in both directions falls back to the picture's own: 64 pixels at 100 per
      // unit make 0.64 units. Without a picture it is one unit square.
      Vec2 size = d->size;
      if (size.x <= 0 || size.y <= 0) {
        float ppu = d->pixelsPerUnit > 0 ? d->pixelsPerUnit : 100;
        size = t ? Vec2{t->w / ppu, t->h / ppu} : Vec2{1, 1};
      }
      // The sign of the scale becomes a flip below, so only its amount counts here: 2 units at
      // scale -1.5, with 0.01 units per pixel, are 300 pixels.
      float wpx = std::fabs(size.x * scale.x) / k, hpx = std::fabs(size.y * scale.y) / k;
      Vec2 c = cam.worldToScreen(d->transform().position());
      SDL_FRect dst{c.x - wpx / 2, c.y - hpx / 2, wpx, hpx};
      // A negative scale and a set flip cancel each other, hence a comparison and not an or.
      bool fx = d->flipX != (scale.x < 0), fy = d->flipY != (scale.y < 0);
      int flip = (fx ? SDL_FLIP_HORIZONTAL : 0) | (fy ? SDL_FLIP_VERTICAL : 0);
      copy(t ? *t : whiteTex(), nullptr, dst, d->tint, -d->transform().rotation(), SDL_RendererFlip(flip));
    }
  }

  // ---- canvases ----
  void drawCanvas(Canvas& canvas, const Camera* cam, int screenW, int screenH) {
    CanvasMap map{&canvas, cam, canvas.scaleFactor(), screenH};
    drawElement(canvas.object(), map);
    (void)screenW;
  }

  SDL_FRect screenRect(const UiFrame& f, Rect local, const CanvasMap& map) {
    // Mapping can turn y over, so the corners are sorted to keep width and height from going
    // negative. For a turned canvas this is the upright box between the two mapped corners.
    Vec2 a = map.toScreen(f.toCanvas(local.min())), b = map.toScreen(f.toCanvas(local.max()));
    float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    return {x0, y0, x1 - x0, y1 - y0};
  }

  void drawElement(SceneObject& o, const CanvasMap& map) {
    // Returning here drops all the children too, while a disabled Image or Text below hides only
    // itself. Image, text, children is the order from back to front.
    if (!o.activeInHierarchy() || o.destroyPending()) return;
    if (o.get<RectTransform>() || o.get<Image>() || o.get<Text>()) {
      UiFrame f = uiFrameOf(o);
      if (auto* img = o.get<Image>(); img && img->enabled) drawImage(*img, f, map);
      if (auto* txt = o.get<Text>(); txt && txt->enabled) drawText(*txt, f, map);
    }
    for (auto& ch : o.children()) drawElement(*ch, map);
  }

  void drawImage(Image& img, const UiFrame& f, const CanvasMap& map) {
    Rect local = f.local;
    Tex* t = image(img.sprite);
    SDL_Rect src{0, 0, t ? t->w : 1, t ? t->h : 1};
    float fill = img.fillAmount();
    // The box and the texture are cut by the same share, so the picture is uncovered, not
    // squeezed. At 0.25, a box 200 wide with a 64 pixel texture shrinks to 50 and shows columns 0
    // to 15; filled from the end, it moves by 150 and shows columns 48 to 63.
    if (img.fillMethod == FillMethod::Horizontal) {
      float w = local.width * fill;
      if (img.fillFromEnd) local.x += local.width - w;
      local.width = w;
      int sw = int(std::lround(src.w * fill));
      if (img.fillFromEnd) src.x = src.w - sw;
      src.w = sw;
    } else if (img.fillMethod == FillMethod::Vertical) {
      float h = local.height * fill;
      if (img.fillFromEnd) local.y += local.height - h;
      local.height = h;
      // The texture's rows run downwards: the bottom of the image is its last rows.
      int sh = int(std::lround(src.h * fill));
      if (!img.fillFromEnd) src.y = src.h - sh;
      src.h = sh;
    }
    if (local.width <= 0 || local.height <= 0 || src.w <= 0 || src.h <= 0) return;
    SDL_FRect dst = screenRect(f, local, map);
    copy(t ? *t : whiteTex(), t ? &src : nullptr, dst, mul(img.color, img.stateTint));
  }

  Tex* runTexture(const TextRun& run, int px) {
    // Alpha is left out of the key because drawText() applies it at the copy, so fading text
    // reuses one texture. Bold red Hi at 24 pixels gives 24b|255,0,0|Hi.
    std::string key = std::to_string(px) + (run.bold ? "b" : "") + (run.italic ? "i" : "") + "|" +
                      std::to_string(byte(run.color.r)) + "," + std::to_string(byte(run.color.g)) + "," +
                      std::to_string(byte(run.color.b)) + "|" + run.text;
    auto it = texts.find(key);
    if (it != texts.end()) return &it->second;
    // Emptying the cache kills the pointers handed out before, so callers use a result at once and
    // keep only its size.
    if (texts.size() > 512) {
      for (auto& [k, t] : texts) SDL_DestroyTexture(t.tex);
      texts.clear();
    }
    TTF_Font* f = run.bold ? font(px, true) : nullptr;
    bool boldFace = f != nullptr;
    if (!f) f = font(px);
    if (!f) return nullptr;
    TTF_SetFontStyle(f, (run.bold && !boldFace ? TTF_STYLE_BOLD : 0) | (run.italic ? TTF_STYLE_ITALIC : 0));
    SDL_Color c{byte(run.color.r), byte(run.color.g), byte(run.color.b), 255};
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, run.text.c_str(), c);
    TTF_SetFontStyle(f, 0);
    if (!s) return nullptr;
    Tex t{SDL_CreateTextureFromSurface(r, s), s->w, s->h};
    SDL_FreeSurface(s);
    return &(texts[key] = t);
  }

  // Measured by rendering: emulated bold glyphs come out wider than the font's metrics.
  int measure(const TextRun& run, int px) {
    Tex* t = runTexture(run, px);
    return t ? t->w : 0;
  }

  void drawText(Text& txt, const UiFrame& f, const CanvasMap& map) {
    if (txt.text.empty()) return;
    SDL_FRect box = screenRect(f, f.local, map);
    float ppu = map.pixelsPerUnit() * std::fabs(f.scale.y);
    if (ppu <= 0) return;
    auto runs = parseRichText(txt.text, txt.color, txt.fontSize, txt.richText);
    // Cut the runs into words (keeping spaces with the word before) and newlines, then
    // fill lines up to the box's width.
    struct Piece {
      TextRun run;
      int px, w, h;
      bool newline;
    };
    struct Line {
      // These point into pieces, which layout() fills completely before it builds a line; adding a
      // piece later could move them all.
      std::vector<Piece*> parts;
      int w = 0, h = 0;
    };
    std::vector<Piece> pieces;
    std::vector<Line> lines;
    int total = 0;
    // Lays out everything anew at the given scale, as smaller words may break elsewhere, and
    // leaves the result in pieces, lines and total.
    auto layout = [&](float shrink) {
      pieces.clear();
      for (auto& run : runs) {
        int px = std::max(1, int(std::lround(run.size * ppu * shrink)));
        std::size_t i = 0;
        while (i < run.text.size()) {
          if (run.text[i] == '\n') {
            pieces.push_back({{}, px, 0, 0, true});
            ++i;
            continue;
          }
          std::size_t j = i;
          while (j < run.text.size() && run.text[j] != ' ' && run.text[j] != '\n') ++j;
          while (j < run.text.size() && run.text[j] == ' ') ++j;
          TextRun part = run;
          part.text = run.text.substr(i, j - i);
          // This lookup must come before measure(): it starts SDL_ttf, which the bold branch of
          // font() relies on but does not do itself. The line height comes from this regular face
          // for bold words too.
          TTF_Font* fn = font(px);
          pieces.push_back({part, px, measure(part, px), fn ? TTF_FontLineSkip(fn) : px, false});
          i = j;
        }
      }
      lines.assign(1, Line{});
      for (auto& p : pieces) {
        if (p.newline) {
          if (lines.back().h == 0) lines.back().h = font(p.px) ? TTF_FontLineSkip(font(p.px)) : p.px;
          lines.emplace_back();
          continue;
        }
        // The first word of a line is placed whatever its width, so a word wider than the box
        // stands alone and sticks out. In a box of 100, a line of 60 and a word of 45 make 105,
        // over 100.5, so the word moves down.
        if (txt.wrap && !lines.back().parts.empty() && lines.back().w + p.w > box.w + 0.5f) lines.emplace_back();
        lines.back().parts.push_back(&p);
        lines.back().w += p.w;
        lines.back().h = std::max(lines.back().h, p.h);
      }
      total = 0;
      for (auto& l : lines) total += l.h;
    };
    layout(1);
    // Best fit: a tenth smaller at a time, no smaller than the least size allowed.
    if (txt.bestFit && txt.fontSize > 0) {
      // With size 20 and least size 16 the limit is 0.8: 0.9 and 0.81 are tried, 0.729 is not. The
      // small margin absorbs rounding in the repeated product. Text still too tall keeps the last
      // layout tried.
      const float least = std::min(1.0f, float(std::max(1, txt.minFontSize)) / float(txt.fontSize));
      for (float shrink = 0.9f; total > box.h + 0.5f && shrink >= least - 1e-4f; shrink *= 0.9f) layout(shrink);
    }
    // Alignment counts row by row from the top left: 5 gives column 2 and row 1, which is right
    // and middle.
    int col = int(txt.alignment) % 3, row = int(txt.alignment) / 3;
    float y = row == 0 ? box.y : row == 1 ? box.y + (box.h - total) / 2 : box.y + box.h - total;
    for (auto& l : lines) {
      float x = col == 0 ? box.x : col == 1 ? box.x + (box.w - l.w) / 2 : box.x + box.w - l.w;
      for (Piece* p : l.parts) {
        if (Tex* t = runTexture(p->run, p->px)) {
          // Pieces stand on the bottom of their line: one 25 high in a line of 40 starts 15 lower.
          // Whole pixels keep the glyphs from being smeared.
          SDL_FRect dst{std::round(x), std::round(y + (l.h - p->h)), float(t->w), float(t->h)};
          copy(*t, nullptr, dst, {1, 1, 1, p->run.color.a});
        }
        x += p->w;
      }
      y += l.h;
    }
  }
};

Drawer::Drawer(SDL_Renderer* renderer) : renderer_(renderer), impl_(std::make_unique<Impl>()) { impl_->r = renderer; }
Drawer::Drawer() : ownsRenderer_(true), impl_(std::make_unique<Impl>()) {}
Drawer::~Drawer() {
  // From the inside out: textures before their renderer, and the renderer before the surface it
  // draws into.
  impl_.reset();
  if (ownsRenderer_ && renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

std::string Drawer::defaultFontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

void Drawer::ensureTarget(World& world) {
  if (!ownsRenderer_) return;
  auto& s = screen(world);
  if (surface_ && surface_->w == s.width() && surface_->h == s.height()) return;
  // A new surface needs a new renderer, and textures belong to their renderer.
  impl_->clear();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, s.width(), s.height(), 32, SDL_PIXELFORMAT_ARGB8888);
  renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
  impl_->r = renderer_;
}

void Drawer::draw(World& world) {
  ensureTarget(world);
  if (!renderer_) return;
  impl_->world = &world;
  SDL_Renderer* r = renderer_;
  auto& s = screen(world);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);

  std::vector<Camera*> cams;
  Camera::all(world, cams);
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth() < b->depth(); });

  std::vector<Canvas*> canvases;
  for (auto& root : world.roots()) root->getAllInChildren<Canvas>(canvases);
  std::erase_if(canvases, [](Canvas* c) {
    if (!c->isActiveAndEnabled() || c->object().destroyPending()) return true;
    for (SceneObject* p = c->object().parent(); p; p = p->parent())
      if (p->get<Canvas>()) return true;  // drawn as part of the outer one
    return false;
  });

  for (Camera* cam : cams) {
    // SDL clears the whole target, so a clearing camera of greater depth wipes out what earlier
    // ones drew.
    if (cam->clear) {
      Color b = cam->background;
      SDL_SetRenderDrawColor(r, byte(b.r), byte(b.g), byte(b.b), 255);
      SDL_RenderClear(r);
    }
    impl_->drawSprites(world, *cam);
    for (Canvas* c : canvases)
      if (c->space == CanvasSpace::Scene) impl_->drawCanvas(*c, cam, s.width(), s.height());
  }
  // Sorted only after the cameras are done, so the sort order has no effect on the canvases in the
  // scene.
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  for (Canvas* c : canvases)
    if (c->space == CanvasSpace::Screen) impl_->drawCanvas(*c, nullptr, s.width(), s.height());
}

bool Drawer::savePng(World& world, const std::string& file, std::string* error) {
  // Must come before the check for a renderer: the first draw is what makes the off-screen one.
  draw(world);
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (!renderer_) return fail("no renderer to draw with");
  if (ownsRenderer_) {
    if (IMG_SavePNG(surface_, file.c_str()) != 0) return fail(std::string("cannot write ") + file + ": " + IMG_GetError());
    return true;
  }
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return fail(SDL_GetError());
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!shot) return fail(SDL_GetError());
  bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0 &&
            IMG_SavePNG(shot, file.c_str()) == 0;
  std::string why = ok ? "" : std::string("cannot write ") + file + ": " + SDL_GetError();
  SDL_FreeSurface(shot);
  return ok ? true : fail(why);
}

bool screenshot(World& world, const std::string& file, std::string* error) {
  if (auto* d = world.findFacility<Drawer>()) return d->savePng(world, file, error);
  struct Kept {
    std::unique_ptr<Drawer> drawer;
  };
  // Kept between calls, so later screenshots reuse the fonts and textures until the screen size
  // changes.
  auto& kept = world.shared<Kept>();
  if (!kept.drawer) kept.drawer = std::make_unique<Drawer>();
  return kept.drawer->savePng(world, file, error);
}

}  // namespace engine
