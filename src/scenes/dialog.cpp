/*
 * Both methods write the same animation flag, one true and one false, so a repeated press just
 * sets the value it already has.
 */
#include "scenes/dialog.h"

#include "anim/animation_controller.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void dialog::StartDialogue() { open->setBool(std::string(anim::open), true); }
void dialog::EndDialogue() { open->setBool(std::string(anim::open), false); }

REFLECT(dialog) {
  t.field("open", &dialog::open);
  t.method("StartDialogue", &dialog::StartDialogue).method("EndDialogue", &dialog::EndDialogue);
}

}  // namespace game
