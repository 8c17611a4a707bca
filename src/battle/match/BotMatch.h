#pragma once
// A match against the computer for a player with one phone. It makes a room service
// inside this process and a second phone inside it, with no window, whose fighter a
// BattleBot drives; this phone hosts a room there, the computer's phone joins, and the
// match starts through the same handshake and plays by the same rules as between two
// phones. When this phone leaves the battle scene, the computer's phone and the room
// service go, and this phone's connection goes back to the real room service.
//
// Builds without the room service library (the browser) offer no such match.
#include <cstdint>
#include <memory>
#include <string>

#include "engine.h"
#include "net/network.h"

namespace game {

class BotMatch : public engine::Behaviour, public engine::net::NetworkCallbacks {
 public:
  std::int32_t skill = 0;
  std::int32_t scoreToWin = 3;
  std::string roomName = "Computer";

  // Whether this build carries a room service of its own.
  static bool Available();
  // Starts a match against the computer from the lobby; a second start while one is
  // under way does nothing. Returns the object that runs it (absent when not available).
  static engine::Ref<BotMatch> Begin(engine::World& world, std::int32_t skill, std::int32_t scoreToWin = 3);

  // The computer's phone, once made (tests look into it).
  engine::World* computer() const { return bot_.get(); }

  void firstFrame() override;
  void frame() override;
  void destroyed() override;

 private:
  REFLECT_FRIEND(BotMatch)
  enum class Step { Connecting, Hosting, Inviting, Starting, Playing, Done };
  void makeComputer();
  // Ends it; reconnect: the player is still in the lobby, which goes on with the usual
  // room service.
  void finish(bool reconnect);

  struct Service;
  std::shared_ptr<Service> service_;
  std::unique_ptr<engine::World> bot_;
  Step step_ = Step::Connecting;
  float waited_ = 0;  // seconds in the current step
  std::string startScene_;  // where the player asked for it (the lobby)
  bool reconnect_ = false;
};

}  // namespace game
