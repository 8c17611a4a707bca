#pragma once
// Shop: the shop button. With enough gold it pays the price and has the prize bought
// (change::Buy puts it on the shop's ledge); otherwise, or once bought, it says why on
// the screen instead of doing nothing.
#include <string>

#include "adventure/items/ScoreManager.h"
#include "adventure/items/change.h"
#include "engine.h"
#include "scenes/Notice.h"

namespace game {

class Shop : public engine::Behaviour {
 public:
  engine::Ref<change> prize;
  engine::Ref<ScoreManager> gold;
  int price = 10;
  engine::Ref<Notice> notice;  // left empty: the scene's first notice (the hero's screen has one)
  std::string boughtText = "Bought! The prize waits on the shop's high ledge.";

  void Buy();
  void firstFrame() override;

 private:
  REFLECT_FRIEND(Shop)
  bool bought_ = false;
};

}  // namespace game
