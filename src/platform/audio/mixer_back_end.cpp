/*
 * Plays sounds through SDL_mixer once open() has got an audio device; until then play() returns 0.
 * A file is loaded on first use and its chunk kept until the destructor. Because SDL_mixer reuses
 * channels, a started sound gets an id of its own, and stop(), playing() and setVolume() touch a
 * channel only while that id is the latest one on it.
 */
#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <unordered_map>

#include "audio/sound_source.h"

namespace engine {

struct MixerSoundBackEnd::Impl {
  std::unordered_map<std::string, Mix_Chunk*> chunks;
  struct Voice {
    int channel;
    Mix_Chunk* chunk;
  };
  std::unordered_map<std::uint64_t, Voice> voices;
  std::unordered_map<int, std::uint64_t> channelVoice;  // the latest voice on each channel
  std::uint64_t next = 1;

  // If voice 1 played on channel 0 and voice 5 has since started there, channelVoice holds 5 for
  // that channel, so asking for voice 1 gives false and leaves out untouched.
  bool current(std::uint64_t v, Voice& out) const {
    auto it = voices.find(v);
    if (it == voices.end()) return false;
    auto ch = channelVoice.find(it->second.channel);
    if (ch == channelVoice.end() || ch->second != v) return false;
    out = it->second;
    return true;
  }
};

MixerSoundBackEnd::MixerSoundBackEnd() : impl_(std::make_unique<Impl>()) {}

MixerSoundBackEnd::~MixerSoundBackEnd() {
  if (!open_) return;
  // Halted before the chunks are freed, so that no channel is still playing from one.
  Mix_HaltChannel(-1);
  for (auto& [path, chunk] : impl_->chunks)
    if (chunk) Mix_FreeChunk(chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerSoundBackEnd::open() {
  if (open_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_AllocateChannels(32);
  open_ = true;
  return true;
}

std::uint64_t MixerSoundBackEnd::play(const SoundRequest& r) {
  if (!open_ || r.file.empty()) return 0;
  auto it = impl_->chunks.find(r.file);
  // A failed load is stored as null too, so the same file is not tried again.
  if (it == impl_->chunks.end()) it = impl_->chunks.emplace(r.file, Mix_LoadWAV(r.file.c_str())).first;
  Mix_Chunk* chunk = it->second;
  if (!chunk) return 0;
  int channel = Mix_PlayChannel(-1, chunk, r.loop ? -1 : 0);
  if (channel < 0) return 0;
  // A channel keeps the volume of its last sound, so each new one sets it: 0.5 becomes 64 of 128.
  Mix_Volume(channel, static_cast<int>(std::lround(r.volume * MIX_MAX_VOLUME)));
  std::uint64_t id = impl_->next++;
  impl_->voices[id] = Impl::Voice{channel, chunk};
  impl_->channelVoice[channel] = id;
  return id;
}

void MixerSoundBackEnd::stop(std::uint64_t voice) {
  Impl::Voice v;
  if (impl_->current(voice, v)) Mix_HaltChannel(v.channel);
  impl_->voices.erase(voice);
}

bool MixerSoundBackEnd::playing(std::uint64_t voice, double) const {
  Impl::Voice v;
  return impl_->current(voice, v) && Mix_Playing(v.channel) && Mix_GetChunk(v.channel) == v.chunk;
}

void MixerSoundBackEnd::setVolume(std::uint64_t voice, float volume) {
  Impl::Voice v;
  if (impl_->current(voice, v)) Mix_Volume(v.channel, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
}

}  // namespace engine
