#include "scenes/DialogueManager.h"

#include "anim/animation_controller.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void DialogueManager::StartDialogue() {
  boxAnim->setBool(std::string(anim::boxOpen), true);
  startAnim->setBool(std::string(anim::startOpen), false);
}

// The prompt stays closed: only a new entry into the zone brings it back.
void DialogueManager::EndDialogue() { boxAnim->setBool(std::string(anim::boxOpen), false); }

REFLECT(DialogueManager) {
  t.field("boxAnim", &DialogueManager::boxAnim).field("startAnim", &DialogueManager::startAnim);
  t.method("StartDialogue", &DialogueManager::StartDialogue).method("EndDialogue", &DialogueManager::EndDialogue);
}

}  // namespace game
