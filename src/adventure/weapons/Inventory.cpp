/*
 * Keeps one open flag that Chest flips along with both panels, while the frame step passes it on
 * to the animator.
 */
#include "adventure/weapons/Inventory.h"

#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(Inventory) {
  t.field("inventory", &Inventory::inventory).field("inventory2", &Inventory::inventory2);
  t.field("inventoryOn", &Inventory::inventoryOn).field("animator", &Inventory::animator);
  t.method("Chest", &Inventory::Chest);
}

// Open at start, whatever the panels' own activity.
void Inventory::firstFrame() {
  inventoryOn = true;
  animator = object().getInChildren<AnimationController>();
}

void Inventory::frame() { setAnim(animator, inventoryOn ? 0 : 1); }

// The panels are set from the flag, not toggled one by one: the first call after firstFrame closes
// both, even if one was already inactive.
void Inventory::Chest() {
  if (inventoryOn) {
    inventoryOn = false;
    inventory->setActive(false);
    inventory2->setActive(false);
  } else {
    inventoryOn = true;
    inventory->setActive(true);
    inventory2->setActive(true);
  }
}

}  // namespace game
