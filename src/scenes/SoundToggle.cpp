/*
 * Keeps the world's mute state, the stored preference and the button label in agreement; the audio
 * state is the one Toggle flips and show reads.
 */
#include "scenes/SoundToggle.h"

#include "audio/sound_source.h"
#include "prefs/preferences.h"

namespace game {
using namespace engine;

namespace {
constexpr const char* kMuted = "muted";
}

REFLECT(SoundToggle) {
  t.field("label", &SoundToggle::label).field("onText", &SoundToggle::onText).field("offText", &SoundToggle::offText);
  t.method("Toggle", &SoundToggle::Toggle);
}

void SoundToggle::applyStored(World& world) {
  // With nothing stored yet, the default false leaves the sound on.
  world.facility<Audio>().setMuted(world.shared<Preferences>().getBool(kMuted, false));
}

void SoundToggle::firstFrame() {
  // Must precede show, which takes the label from the audio state.
  applyStored(world());
  show();
}

void SoundToggle::Toggle() {
  auto& audio = world().facility<Audio>();
  audio.setMuted(!audio.muted());
  world().shared<Preferences>().set(kMuted, audio.muted());
  show();
}

void SoundToggle::show() {
  if (label) label->text = world().facility<Audio>().muted() ? offText : onText;
}

}  // namespace game
