/*
 * Passes a button press on to BotMatch with the skill and score set here.
 */
#include "battle/match/BotMatchStarter.h"

#include "battle/match/BotMatch.h"

namespace game {
using namespace engine;

REFLECT(BotMatchStarter) {
  t.field("skill", &BotMatchStarter::skill).field("scoreToWin", &BotMatchStarter::scoreToWin);
  t.method("OnClick_PlayComputer", &BotMatchStarter::OnClick_PlayComputer);
}

void BotMatchStarter::firstFrame() {
  // Begin would only log and return nothing here, so the button goes.
  if (!BotMatch::Available()) object().setActive(false);
}

void BotMatchStarter::OnClick_PlayComputer() { BotMatch::Begin(world(), skill, scoreToWin); }

}  // namespace game
