#pragma once
// What the three trees share: a tint that lights up while the pointer is over the tree
// and fades back to white after it leaves, and chopping by taps until the tree falls,
// drops its pieces and shows its felled image. The variants differ in how many pieces
// fall, in sound and in what happens after the fall.
//
// The trees have no pointer interface of their own: the scene binds OnEnter, OnExit and
// OnClick to the pointer events of the tree's object.
#include <string>

#include "engine.h"

namespace engine {
class SpriteDrawer;
}

namespace game {

class ChoppableTree : public engine::Behaviour {
 public:
  engine::Ref<engine::SpriteDrawer> _renderer;
  engine::Color AddColorWithEnter{1, 1, 1, 1};
  engine::Color _currentAddedColor{1, 1, 1, 1};
  engine::Color _clearColor{1, 1, 1, 1};
  bool _isClear = false;
  float Health = 100;
  const engine::Template* TreeDropedElement = nullptr;  // the dropped piece
  std::string Destroyed;          // the felled tree's image

  void firstFrame() override;
  void physicsStep() override;

  void OnEnter();
  void OnExit();
  void OnClick();

 protected:
  // The pieces' count is drawn from [lowest, highest) (the upper bound excluded).
  virtual int lowestDrop() const = 0;
  virtual int highestDrop() const = 0;
  virtual void chopSound() {}
  // Runs once the felled tree has been lowered to the bottom of its collider.
  virtual void afterFall() = 0;
  // Leaves the felled tree as a plain image: no more taps, no more tint.
  void retire();
};

}  // namespace game
