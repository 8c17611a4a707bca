/*
 * Runs a tree's pointer tint and its fall. OnEnter and OnExit only set the colour and the fade
 * flag, which physicsStep turns into the drawer's tint. When OnClick brings the health to 0, the
 * fall goes in order: pieces drop, the image changes, the object is lowered, and the subclass's
 * afterFall finishes.
 */
#include "adventure/items/ChoppableTree.h"

#include <algorithm>
#include <stdexcept>

#include "physics/physics.h"
#include "render/sprite_drawer.h"

namespace game {
using namespace engine;

void ChoppableTree::firstFrame() {
  _renderer = Ref<SpriteDrawer>(get<SpriteDrawer>());
  _currentAddedColor = _clearColor;
}

void ChoppableTree::physicsStep() {
  if (_isClear) {
    // Each step takes away the fraction h of what is left to white: a fade that slows
    // as it nears white, whatever the step length.
    const float h = std::clamp(time().delta(), 0.0f, 1.0f);
    // With h at 0.02, a channel at 0.5 goes to 0.51 on its way to 1.
    auto lerp = [h](float a, float b) { return a + (b - a) * h; };
    _currentAddedColor = {lerp(_currentAddedColor.r, _clearColor.r), lerp(_currentAddedColor.g, _clearColor.g),
                          lerp(_currentAddedColor.b, _clearColor.b), lerp(_currentAddedColor.a, _clearColor.a)};
  }
  _renderer->tint = _currentAddedColor;
}

void ChoppableTree::OnEnter() {
  // retire clears enabled, so a pointer event that still reaches a felled tree does nothing.
  if (!enabled) return;
  _currentAddedColor = AddColorWithEnter;
  _isClear = false;
}

void ChoppableTree::OnExit() {
  if (!enabled) return;
  log("Exit");
  _isClear = true;
}

void ChoppableTree::OnClick() {
  if (!enabled) return;
  Health -= 25;
  // From 100, the first three taps leave 75, 50 and 25, and the fourth fells the tree.
  if (Health > 0) return;
  const int n = random().range(lowestDrop(), highestDrop());
  if (!TreeDropedElement) throw std::runtime_error("TreeDropedElement: no template is set");
  const Vec3 p = transform().position();
  for (int i = 0; i < n; ++i) {
    chopSound();
    // Pieces stack upward one unit apart, starting at the tree's own position.
    world().copy(*TreeDropedElement, Vec3(p.x, p.y + static_cast<float>(i), p.z), 0);
  }
  _renderer->image = Destroyed;
  _renderer->tint = _clearColor;
  // The felled image's pivot drops to where the standing tree's collider ended.
  Collider2D* collider = get<Collider2D>();
  // Without a collider the tree keeps its height.
  const float bottom = collider ? collider->bounds().min.y : p.y;
  transform().setPosition(Vec3(p.x, bottom, p.z));
  afterFall();
}

void ChoppableTree::retire() {
  if (auto* c = get<Collider2D>()) c->enabled = false;
  enabled = false;
}

REFLECT(ChoppableTree) {
  t.field("_renderer", &ChoppableTree::_renderer)
      .field("AddColorWithEnter", &ChoppableTree::AddColorWithEnter)
      .field("_currentAddedColor", &ChoppableTree::_currentAddedColor)
      .field("_clearColor", &ChoppableTree::_clearColor)
      .field("_isClear", &ChoppableTree::_isClear)
      .field("Health", &ChoppableTree::Health)
      .field("TreeDropedElement", &ChoppableTree::TreeDropedElement)
      .field("Destroyed", &ChoppableTree::Destroyed);
  t.method("OnEnter", &ChoppableTree::OnEnter).method("OnExit", &ChoppableTree::OnExit);
  t.method("OnClick", &ChoppableTree::OnClick);
}

}  // namespace game
