/*
 * Tests sound sources against a back end that records plays, so results are read from a list of
 * objects, frames and volumes. The fixture writes a half-second silent WAV to a temporary asset
 * folder, creates the world and fetches the recorder. Tests then call play() or load a scene, and
 * step the world to let clip time pass. The last test builds its own world, because there the
 * audio facility must first come into being during a physics contact.
 */
#include "audio/sound_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "anim/animation_controller.h"
#include "engine.h"
#include "physics/physics.h"
#include "support/temp_assets.h"

using namespace engine;

namespace {

// A mono 16-bit PCM WAV of the given length in seconds (silent).
std::string wav(double seconds, std::uint32_t rate = 8000) {
  // The sample count is made whole before doubling, so the data never ends in half a sample. For
  // 0.5 s at 8000 Hz that is 4000 samples and 8000 bytes.
  std::uint32_t data = static_cast<std::uint32_t>(seconds * rate) * 2;
  std::string s;
  // WAV numbers are little-endian, so the low byte goes first whatever the machine's own order.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
  };
  s += "RIFF";
  // The RIFF size leaves out its own eight-byte header: the 44 bytes before the samples, less 8,
  // plus the data.
  u32(36 + data);
  s += "WAVEfmt ";
  u32(16);
  // Format 1 is uncompressed PCM; the 1 after it is the channel count.
  u16(1);
  u16(1);
  u32(rate);
  // Bytes per second, at two bytes for each mono sample.
  u32(rate * 2);
  u16(2);
  u16(16);
  s += "data";
  u32(data);
  s.append(data, '\0');
  return s;
}

class SoundTest : public ::testing::Test {
 protected:
  testing_support::TempAssets files;
  std::unique_ptr<World> world;
  RecordingSoundBackEnd* rec = nullptr;

  void SetUp() override {
    files.write("sounds/hit.wav", wav(0.5));
    world = std::make_unique<World>(WorldOptions{files.root()});
    // Stops the test here if the audio runs on another back end, since the tests read this pointer
    // without checking it.
    rec = world->facility<Audio>().recording();
    ASSERT_NE(rec, nullptr);
  }
  SoundSource& source(const std::string& name, const std::string& clip = "hit") {
    auto& s = world->createObject(name).add<SoundSource>();
    s.clip = clip;
    return s;
  }
};

TEST_F(SoundTest, RecordsWhichSourcePlayedInWhichFrame) {
  auto& hurt = source("Hurt");
  // Names the same clip by its path, where "hit" is the short form; both must be found.
  auto& take = source("Take", "sounds/hit.wav");
  world->runFrame(0.1f);
  hurt.play();
  world->runFrame(0.1f);
  take.volume = 0.5f;
  take.play();
  hurt.play();
  ASSERT_EQ(rec->played.size(), 3u);
  EXPECT_EQ(rec->played[0].object, "Hurt");
  // The number is that of frames already run, so a play after the first runFrame is recorded as
  // frame 1.
  EXPECT_EQ(rec->played[0].frame, 1);
  EXPECT_EQ(rec->played[1].object, "Take");
  EXPECT_EQ(rec->played[1].frame, 2);
  EXPECT_EQ(rec->played[1].volume, 0.5f);
  EXPECT_EQ(rec->played[1].source.get(), &take);
  EXPECT_EQ(rec->count("Hurt"), 2);
  EXPECT_EQ(rec->count("Hurt", 2), 1);
  EXPECT_FALSE(world->log().contains("not found"));
}

TEST_F(SoundTest, PlaysForTheClipsLengthUnlessStoppedOrLooping) {
  auto& hurt = source("Hurt");
  hurt.play();
  EXPECT_TRUE(hurt.isPlaying());
  // Four steps reach 0.4 s of the 0.5 s clip; the fifth completes it.
  for (int i = 0; i < 4; ++i) world->runFrame(0.1f);
  EXPECT_TRUE(hurt.isPlaying());
  world->runFrame(0.1f);
  EXPECT_FALSE(hurt.isPlaying());  // half a second has gone by

  hurt.loop = true;
  hurt.play();
  // Two seconds, four times the clip's length, so only looping can keep it playing.
  for (int i = 0; i < 20; ++i) world->runFrame(0.1f);
  EXPECT_TRUE(hurt.isPlaying());
  hurt.stop();
  EXPECT_FALSE(hurt.isPlaying());
}

TEST_F(SoundTest, SwitchedOffOrHiddenSourcesStaySilent) {
  auto& off = source("Off");
  off.enabled = false;
  off.play();
  // A disabled source is not even recorded, unlike one whose clip is missing.
  EXPECT_TRUE(rec->played.empty());

  auto& music = source("Music");
  music.loop = true;
  music.play();
  // Playing when it is hidden, so this covers stopping a running loop rather than refusing to
  // start one.
  music.object().setActive(false);
  world->runFrame(0.1f);
  EXPECT_FALSE(music.isPlaying());

  auto& gone = source("Gone");
  gone.loop = true;
  gone.play();
  world->destroy(gone.object());
  world->runFrame(0.1f);
  world->runFrame(0.1f);  // nothing reaches the removed source
  EXPECT_EQ(world->find("Gone"), nullptr);
}

TEST_F(SoundTest, PlayOnStartPlaysWhenTheObjectIsMade) {
  auto scene = parseScene(nlohmann::json::parse(R"({"objects": [
      {"name": "Ambience", "components": [{"type": "SoundSource", "clip": "hit", "playOnStart": true, "loop": true}]},
      {"name": "Quiet", "components": [{"type": "SoundSource", "clip": "hit"}]},
      {"name": "Later", "active": false, "components": [{"type": "SoundSource", "clip": "hit", "playOnStart": true}]}
  ]})"),
                          "t.json", "t");
  world->replaceScene(scene);
  // No frame has run yet: the sound starts while the scene is being put in place. Later is
  // inactive and waits for its activation.
  ASSERT_EQ(rec->played.size(), 1u);
  EXPECT_EQ(rec->played[0].object, "Ambience");
  EXPECT_TRUE(rec->played[0].loop);
  world->find("Later")->setActive(true);
  ASSERT_EQ(rec->played.size(), 2u);
  EXPECT_EQ(rec->played[1].object, "Later");
}

TEST_F(SoundTest, MissingClipIsLoggedOnce) {
  auto& s = source("Hurt", "nothing");
  s.play();
  s.play();
  int lines = 0;
  // Each comparison adds 1 when the whole line matches.
  for (auto& l : world->log().lines()) lines += l == "Sound clip 'nothing' not found";
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(rec->played.size(), 2u);  // still recorded: the game decided to play it
}

}  // namespace

namespace {

// Makes the world's first sound source from inside a contact, while the physics runs.
struct Jingle : Behaviour {
  // Runs once for each collider that enters, and each call makes a separate source on a new
  // object.
  void triggerBegin(Collider2D&) override {
    auto& s = world().createObject("Jingle").add<SoundSource>();
    s.clip = "hit";
    s.play();
  }
};

// Do not ask for facility<Audio>() before the frames here: that would create the facility early,
// and the contact would no longer be what brings it in.
TEST(SoundFacility, FirstSourceMadeDuringTheContactPhasePlays) {
  testing_support::TempAssets files;
  files.write("sounds/hit.wav", wav(0.1));
  World world{WorldOptions{files.root()}};
  world.facility<Physics2D>().gravity = {0, 0};
  SceneObject& zone = world.createObject("Zone");
  zone.add<BoxCollider2D>().isTrigger = true;
  zone.add<Jingle>();
  // The three boxes stay at the default position and overlap the zone, so the zone should hear
  // three contacts.
  for (const char* name : {"A", "B", "C"}) {  // facilities that sort after the physics
    SceneObject& o = world.createObject(name);
    o.add<Body2D>().bodyType = BodyType2D::Kinematic;
    o.add<BoxCollider2D>();
    o.add<AnimationController>();
  }
  world.runFrame(0.02f);
  world.runFrame(0.02f);
  ASSERT_NE(world.findFacility<Audio>(), nullptr);
  // One play for each of A, B and C; a smaller count would mean that a sound made during the
  // contacts was lost.
  EXPECT_EQ(world.facility<Audio>().recording()->count("Jingle"), 3);
}

}  // namespace
