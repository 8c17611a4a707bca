#include "scenes/dialoganim.h"

#include "anim/animation_controller.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void dialoganim::triggerBegin(Collider2D&) { open->setBool(std::string(anim::open), true); }
void dialoganim::triggerEnd(Collider2D&) { open->setBool(std::string(anim::open), false); }

REFLECT(dialoganim) { t.field("open", &dialoganim::open).field("dm", &dialoganim::dm); }

}  // namespace game
