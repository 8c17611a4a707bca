#pragma once
// A short message on screen: shows a panel with a text for a few seconds, then hides it
// again. The lobby tells a player here why a press did nothing; the battle screens say
// who took a round. A new message replaces the one shown and starts its time again.
#include <string>

#include "engine.h"
#include "ui/widgets.h"

namespace game {

class Notice : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> panel;  // shown while a message stands; a child, so this one keeps running
  engine::Ref<engine::Text> label;
  float seconds = 3;

  void firstFrame() override;
  void frame() override;

  void Show(std::string text);
  void Hide();
  bool showing() const { return left_ > 0; }

 private:
  REFLECT_FRIEND(Notice)
  float left_ = 0;  // seconds the message stays
};

}  // namespace game
