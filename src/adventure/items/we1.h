#pragma once
// Follows its collector: once the collection is complete the object sits at its
// point on every frame.
#include "adventure/items/cool.h"
#include "engine.h"

namespace game {

class we1 : public engine::Behaviour {
 public:
  engine::Ref<cool> ool;
  float x = -19.94f;
  float y = 1.976f;

  void frame() override;
};

}  // namespace game
