/*
 * Turns a SoundSource's settings into a SoundRequest and hands it to the current back end, whose
 * voice id the source keeps for stopping, volume changes and isPlaying(). Audio resolves and
 * caches clips, applies mute and master volume, and after each late frame brings running voices in
 * line with their sources. The recording back end plays nothing and works out from clip lengths
 * what would still be heard.
 */
#include "audio/sound_source.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>

#include "assets/assets.h"
#include "core/scene_object.h"
#include "core/world.h"

namespace engine {

// The strings are the names these members are registered under. voice_ and appliedVolume_ are
// run-time state and are left out.
REFLECT(SoundSource) {
  t.field("clip", &SoundSource::clip)
      .field("volume", &SoundSource::volume)
      .field("loop", &SoundSource::loop)
      .field("playOnStart", &SoundSource::playOnStart);
  t.method("play", &SoundSource::play).method("stop", &SoundSource::stop);
}

namespace {

// The length of a PCM WAV file from its header; 0 when it is not one.
double wavLength(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  char riff[12];
  if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return 0;
  std::uint32_t byteRate = 0;
  // Walks at most 64 chunks, so a damaged file cannot keep the loop going for long.
  for (int guard = 0; guard < 64; ++guard) {
    char head[8];
    if (!in.read(head, 8)) return 0;
    std::uint32_t size = static_cast<unsigned char>(head[4]) | static_cast<unsigned char>(head[5]) << 8 |
                         static_cast<unsigned char>(head[6]) << 16 |
                         static_cast<std::uint32_t>(static_cast<unsigned char>(head[7])) << 24;
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (size < 16) return 0;
      unsigned char fmt[16];
      if (!in.read(reinterpret_cast<char*>(fmt), 16)) return 0;
      byteRate = fmt[8] | fmt[9] << 8 | fmt[10] << 16 | static_cast<std::uint32_t>(fmt[11]) << 24;
      // Skips what is left of a longer format chunk, plus the pad byte that follows a chunk of odd
      // size; without it the next header would be read from the wrong place.
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::memcmp(head, "data", 4) == 0) {
      // Bytes of sound over bytes per second: 88200 / 176400 gives 0.5 seconds. A data chunk that
      // comes before the format chunk gives 0, as the rate is not known yet.
      return byteRate ? static_cast<double>(size) / byteRate : 0;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return 0;
}

}  // namespace

// ---- recording ----

std::uint64_t RecordingSoundBackEnd::play(const SoundRequest& r) {
  // The source is null for a clip played through playClip(), which is recorded with an empty
  // object path.
  played.push_back(Played{r.frame, r.time, r.source ? r.source->object().path() : std::string(), r.clip, r.volume,
                          r.loop, Ref<SoundSource>(const_cast<SoundSource*>(r.source))});
  std::uint64_t id = next_++;
  // A clip of unknown length still counts as playing in the frame it started.
  double end = r.loop ? std::numeric_limits<double>::infinity() : r.time + std::max(r.length, 1e-6);
  voices_[id] = Voice{end};
  return id;
}

void RecordingSoundBackEnd::stop(std::uint64_t voice) { voices_.erase(voice); }

bool RecordingSoundBackEnd::playing(std::uint64_t voice, double now) const {
  auto it = voices_.find(voice);
  // The end itself is outside: a 0.5 second clip started at 2.0 plays at 2.4 but no longer at 2.5.
  return it != voices_.end() && now < it->second.end;
}

int RecordingSoundBackEnd::count(const std::string& objectPath, std::int64_t frame) const {
  int n = 0;
  for (auto& p : played)
    if (p.object == objectPath && (frame < 0 || p.frame == frame)) ++n;
  return n;
}

// ---- the facility ----

Audio::Audio() : backEnd_(std::make_unique<RecordingSoundBackEnd>()) {}
Audio::~Audio() = default;

bool Audio::useMixer() {
  auto mixer = std::make_unique<MixerSoundBackEnd>();
  // On failure the back end in use stays in place.
  if (!mixer->open()) return false;
  backEnd_ = std::move(mixer);
  return true;
}

void Audio::setBackEnd(std::unique_ptr<SoundBackEnd> b) {
  if (b) backEnd_ = std::move(b);
}

const Audio::ClipInfo& Audio::clipInfo(World& world, const std::string& clip) {
  auto it = clips_.find(clip);
  if (it != clips_.end()) return it->second;
  ClipInfo info;
  std::string relative = clip;
  // "hit" becomes "sounds/hit.wav", while a name with a dot anywhere in it is taken as it stands.
  if (relative.find('.') == std::string::npos) relative = "sounds/" + relative + ".wav";
  if (auto file = world.assets().resolve(relative)) {
    info.file = *file;
    info.length = wavLength(info.file);
  } else {
    world.log().write("Sound clip '" + clip + "' not found");
  }
  // A clip that was not found is cached as well, with no file and length 0, so it is logged once
  // and not at every play. The returned reference stays good when later clips are added, since an
  // unordered_map does not move its elements.
  return clips_.emplace(clip, std::move(info)).first->second;
}

std::uint64_t Audio::play(SoundSource& s) {
  World& w = s.world();
  SoundRequest r;
  r.source = &s;
  r.clip = s.clip;
  // A source without a clip still sends its request: the recording back end notes it, and the
  // mixer answers 0 because there is no file.
  if (!s.clip.empty()) {
    const ClipInfo& info = clipInfo(w, s.clip);
    r.file = info.file;
    r.length = info.length;
  }
  r.volume = level(s.volume);
  r.loop = s.loop;
  r.frame = w.time().frameCount();
  r.time = w.time().now();
  return backEnd_->play(r);
}

// Only the source's own volume is clamped: 1.5 counts as 1, and a masterVolume of 0.5 then makes
// it 0.5.
float Audio::level(float volume) const { return muted_ ? 0.0f : std::clamp(volume, 0.0f, 1.0f) * masterVolume; }

void Audio::setMuted(bool muted) {
  if (muted == muted_) return;
  // Set before the loop, because level() reads it.
  muted_ = muted;
  for (SoundSource* s : sources_)
    if (s && s->voice_) backEnd_->setVolume(s->voice_, level(s->volume));
}

void Audio::playClip(World& w, const std::string& clip, float volume) {
  // Muted, the clip is not started at all: its voice id is not kept, so setMuted() could not make
  // it heard later.
  if (clip.empty() || muted_) return;
  SoundRequest r;
  r.clip = clip;
  const ClipInfo& info = clipInfo(w, clip);
  r.file = info.file;
  r.length = info.length;
  r.volume = level(volume);
  r.frame = w.time().frameCount();
  r.time = w.time().now();
  backEnd_->play(r);
}

void Audio::afterLateFrame(World&) {
  if (removed_) {
    std::erase(sources_, nullptr);
    removed_ = false;
  }
  for (SoundSource* s : sources_) {
    if (!s || !s->voice_) continue;
    // A source whose object went inactive or that was switched off falls silent.
    if (!s->isActiveAndEnabled()) {
      backEnd_->stop(s->voice_);
      s->voice_ = 0;
    } else if (s->volume != s->appliedVolume_) {
      s->appliedVolume_ = s->volume;
      backEnd_->setVolume(s->voice_, level(s->volume));
    }
  }
}

void Audio::componentAdded(Component& c) {
  if (auto* s = dynamic_cast<SoundSource*>(&c)) sources_.push_back(s);
}

void Audio::componentRemoved(Component& c) {
  auto* s = dynamic_cast<SoundSource*>(&c);
  if (!s) return;
  if (s->voice_) backEnd_->stop(s->voice_);
  s->voice_ = 0;
  // Leaves a null in its place instead of erasing, so the list does not shift under a loop that is
  // walking it; afterLateFrame() removes the nulls, and the loops skip them until then.
  std::replace(sources_.begin(), sources_.end(), s, static_cast<SoundSource*>(nullptr));
  removed_ = true;
}

// ---- the source ----

void SoundSource::created() {
  world().facility<Audio>();
  if (playOnStart) play();
}

void SoundSource::play() {
  if (!isActiveAndEnabled()) return;  // a switched-off source stays silent
  Audio& audio = world().facility<Audio>();
  // A source has one voice at a time, so playing again cuts off the sound before it.
  if (voice_) audio.backEnd().stop(voice_);
  // Noted here because the request already carries this volume, so afterLateFrame() sends it again
  // only after a change.
  appliedVolume_ = volume;
  voice_ = audio.play(*this);
}

void SoundSource::stop() {
  if (!voice_) return;
  if (auto* audio = world().findFacility<Audio>()) audio->backEnd().stop(voice_);
  voice_ = 0;
}

bool SoundSource::isPlaying() const {
  if (!voice_) return false;
  auto* audio = world().findFacility<Audio>();
  return audio && audio->backEnd().playing(voice_, world().time().now());
}

}  // namespace engine
