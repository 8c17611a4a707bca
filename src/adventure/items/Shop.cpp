/*
 * Sells one prize for gold, once: Buy first turns away a repeat purchase, then too little gold,
 * and each outcome puts a notice on the screen.
 */
#include "adventure/items/Shop.h"

namespace game {
using namespace engine;

REFLECT(Shop) {
  t.field("prize", &Shop::prize).field("gold", &Shop::gold).field("price", &Shop::price);
  t.field("notice", &Shop::notice).field("boughtText", &Shop::boughtText).field("bought", &Shop::bought_);
  t.method("Buy", &Shop::Buy);
}

void Shop::firstFrame() {
  if (!notice) notice = Ref<Notice>(world().findComponent<Notice>());
}

void Shop::Buy() {
  if (bought_) {
    notice->Show("Already bought: the prize waits on the shop's high ledge.");
    return;
  }
  // Exactly the price is enough: at 10, a score of 10 buys and 9 does not.
  if (gold->score < price) {
    notice->Show("Not enough gold: the prize costs " + std::to_string(price) + ", you have " +
                 std::to_string(gold->score) + ".");
    return;
  }
  bought_ = true;
  gold->ChangeScore(-price);
  prize->Buy();
  notice->Show(boughtText);
}

}  // namespace game
