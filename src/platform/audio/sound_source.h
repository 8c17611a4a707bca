#pragma once
// Sound: a SoundSource plays one clip; the world's Audio facility hands the sound to a
// back end. The game uses SDL_mixer when an audio device opens and stays silent
// otherwise; tests and the headless runner record what played, in which frame.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/component.h"
#include "core/facility.h"
#include "core/ref.h"
#include "reflect/reflect.h"

namespace engine {

class SoundSource;

// What a back end is asked to play.
struct SoundRequest {
  const SoundSource* source = nullptr;
  std::string clip;  // as the source names it
  std::string file;  // the file it resolved to, "" when there is none
  float volume = 1;
  bool loop = false;
  std::int64_t frame = 0;
  double time = 0;
  double length = 0;  // seconds, 0 when unknown
};

class SoundBackEnd {
 public:
  virtual ~SoundBackEnd() = default;
  // Starts a sound; returns a voice id for stop() and playing(), or 0 when nothing plays.
  virtual std::uint64_t play(const SoundRequest& request) = 0;
  virtual void stop(std::uint64_t voice) = 0;
  virtual bool playing(std::uint64_t voice, double now) const = 0;
  virtual void setVolume(std::uint64_t /*voice*/, float /*volume*/) {}
};

// Plays nothing and remembers every request, so tests can see which sources played in
// which frame. A sound counts as playing for its clip's length (a looping one until
// stopped).
class RecordingSoundBackEnd : public SoundBackEnd {
 public:
  struct Played {
    std::int64_t frame;
    double time;
    std::string object;  // the source's object path
    std::string clip;
    float volume;
    bool loop;
    Ref<SoundSource> source;
  };
  std::vector<Played> played;

  std::uint64_t play(const SoundRequest& request) override;
  void stop(std::uint64_t voice) override;
  bool playing(std::uint64_t voice, double now) const override;
  // How many times sounds on the object at this path played (in a frame, or in all).
  int count(const std::string& objectPath, std::int64_t frame = -1) const;

 private:
  struct Voice {
    double end;  // time it ends; infinity for loops
  };
  std::unordered_map<std::uint64_t, Voice> voices_;
  std::uint64_t next_ = 1;
};

// SDL_mixer: opens the audio device; open() fails where there is none.
class MixerSoundBackEnd : public SoundBackEnd {
 public:
  MixerSoundBackEnd();
  ~MixerSoundBackEnd() override;
  bool open();
  bool isOpen() const { return open_; }
  std::uint64_t play(const SoundRequest& request) override;
  void stop(std::uint64_t voice) override;
  bool playing(std::uint64_t voice, double now) const override;
  void setVolume(std::uint64_t voice, float volume) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool open_ = false;
};

// One world's sound: world.facility<Audio>(). Starts with the recording back end.
class Audio : public Facility {
 public:
  Audio();
  ~Audio() override;
  // Switches to SDL_mixer if an audio device opens; returns whether it did.
  bool useMixer();
  void setBackEnd(std::unique_ptr<SoundBackEnd> backEnd);
  SoundBackEnd& backEnd() { return *backEnd_; }
  // The recording back end, or nullptr when another one plays.
  RecordingSoundBackEnd* recording() { return dynamic_cast<RecordingSoundBackEnd*>(backEnd_.get()); }
  float masterVolume = 1;
  // Muted, everything plays at volume 0 (a loop keeps its place and is heard again on
  // unmuting).
  bool muted() const { return muted_; }
  void setMuted(bool muted);
  // The sound of a button clicked by the pointer; empty: buttons are silent.
  std::string clickClip;
  // Plays a clip that belongs to no source (a button's click): it plays to its end.
  void playClip(World& world, const std::string& clip, float volume = 1);

  // Used by SoundSource.
  std::uint64_t play(SoundSource& source);
  // The clip's file inside the assets folder and its length in seconds.
  struct ClipInfo {
    std::string file;
    double length = 0;
  };
  const ClipInfo& clipInfo(World& world, const std::string& clip);

  void afterLateFrame(World& world) override;
  void componentAdded(Component& c) override;
  void componentRemoved(Component& c) override;

 private:
  std::unique_ptr<SoundBackEnd> backEnd_;
  std::unordered_map<std::string, ClipInfo> clips_;
  std::vector<SoundSource*> sources_;
  bool removed_ = false;
  bool muted_ = false;
  float level(float volume) const;
};

class SoundSource : public Behaviour {
 public:
  // Resource path of the sound: "sounds/hit.wav", or "hit" for that.
  std::string clip;
  float volume = 1;
  bool loop = false;
  bool playOnStart = false;  // plays when the object is created (or first becomes active)

  void play();
  void stop();
  bool isPlaying() const;

  void created() override;

 private:
  friend class Audio;
  std::uint64_t voice_ = 0;
  float appliedVolume_ = 1;
};

}  // namespace engine
