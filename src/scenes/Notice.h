#pragma once
// Notice: a short message on screen for a few seconds: why a press did nothing ("Not
// enough gold", a lobby refusal), or who took a round. It shows a panel with a text and
// hides it again; a new message replaces the one showing and starts its time again.
#include <string>

#include "engine.h"
#include "ui/widgets.h"

namespace game {

class Notice : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> panel;  // shown while a message stands; a child, so this one keeps running
  engine::Ref<engine::Text> label;
  float seconds = 2.5f;

  void Show(std::string message);
  void Hide();
  bool showing() const { return left_ > 0; }

  void firstFrame() override;
  void frame() override;

 private:
  REFLECT_FRIEND(Notice)
  float left_ = 0;  // seconds the message stays
};

}  // namespace game
