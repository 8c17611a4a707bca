#include "battle/match/BotMatch.h"

#include "battle/match/BattleBot.h"
#include "battle/match/DontDestroyOnLoad.h"
#include "world/vocabulary.h"

#ifdef GAME_LOCAL_ROOMS
#include "server/local_service.h"
#endif

namespace game {
using namespace engine;

REFLECT(BotMatch) {
  t.field("skill", &BotMatch::skill).field("scoreToWin", &BotMatch::scoreToWin).field("roomName", &BotMatch::roomName);
}

namespace {
// Where the computer's persistent battle object comes from: the same one the lobby makes.
constexpr const char* kPersistent = "Lobby/PlayerNetwork";
// A step that has not got on after this long gives up: something is wrong with the
// service made here, and the player is better off back in the lobby than waiting.
constexpr float kStepSeconds = 10;
}  // namespace

#ifdef GAME_LOCAL_ROOMS
struct BotMatch::Service {
  server::LocalService local;
};
bool BotMatch::Available() { return true; }
#else
struct BotMatch::Service {};
bool BotMatch::Available() { return false; }
#endif

Ref<BotMatch> BotMatch::Begin(World& world, std::int32_t skill, std::int32_t scoreToWin) {
  if (!Available()) {
    world.log().write("BotMatch: this build has no room service of its own to play the computer in");
    return {};
  }
  for (auto& o : world.roots())
    if (auto* running = o->get<BotMatch>(); running && !o->destroyPending()) return running;
  auto& o = world.createObject("Computer match");
  world.keepAcrossLoads(o);
  auto& m = o.add<BotMatch>();
  m.skill = skill;
  m.scoreToWin = scoreToWin;
  return &m;
}

void BotMatch::firstFrame() {
  startScene_ = world().sceneName();
  service_ = std::make_shared<Service>();
#ifdef GAME_LOCAL_ROOMS
  auto& net = net::Network::of(world());
  // Off the real service (the lobby may be connected to it) and into the one made here.
  if (net.isConnected()) net.disconnect();
  net.setLinkFactory(service_->local.linkFactory());
  net.connectUsingSettings();
#endif
}

void BotMatch::makeComputer() {
#ifdef GAME_LOCAL_ROOMS
  WorldOptions o;
  o.assetsDir = world().options().assetsDir;
  o.seed = world().options().seed + 1;
  o.name = "computer";
  o.lockstepLoads = world().options().lockstepLoads;
  bot_ = std::make_unique<World>(o);
  auto& net = net::Network::of(*bot_);
  net.setLinkFactory(service_->local.linkFactory());
  net.setNickname("Computer");
  bot_->copy(kPersistent, Vec3{0, 0, 0});
  auto& driver = bot_->createObject("Computer player");
  bot_->keepAcrossLoads(driver);
  driver.add<BattleBot>().skill = skill;
  net.connectUsingSettings();
#endif
}

void BotMatch::frame() {
  auto& net = net::Network::of(world());
  waited_ += time().frameDelta();
#ifdef GAME_LOCAL_ROOMS
  // The service's clock (its rate limits, its kept places) runs on this phone's frames.
  service_->local.advance(time().frameDelta());
#endif
  const Step before = step_;
  // The player went elsewhere before the match began: it is called off.
  if (step_ != Step::Playing && step_ != Step::Done && world().sceneName() != startScene_) return finish(false);
  switch (step_) {
    case Step::Connecting:
      if (net.isConnectedAndReady()) {
        net::RoomOptions options;
        options.maxPlayers = 2;
        options.isVisible = false;
        options.customProperties["ScoreToWin"] = scoreToWin;
        net.createRoom(roomName, options);
        step_ = Step::Hosting;
      }
      break;
    case Step::Hosting:
      if (net.inRoom()) {
        makeComputer();
        step_ = Step::Inviting;
      }
      break;
    case Step::Inviting:
      if (bot_ && net::Network::of(*bot_).isConnectedAndReady()) {
        net::Network::of(*bot_).joinRoom(roomName);
        step_ = Step::Starting;
      }
      break;
    case Step::Starting:
      if (auto* room = net.currentRoom(); room && room->playerCount() >= 2) {
        // As the lobby's start button does for the room master.
        room->setOpen(false);
        net.loadScene(scenes::GameScene);
        step_ = Step::Playing;
      }
      break;
    case Step::Playing:
      // The player left the match (or it never came): the computer goes too.
      if (world().sceneName() != scenes::GameScene && !world().loadPending() && !net.holdingMessages() &&
          waited_ > 1)
        return finish(false);
      break;
    case Step::Done:
      return;
  }
  if (step_ != before) waited_ = 0;
  else if (step_ != Step::Playing && waited_ > kStepSeconds) {
    world().log().write("BotMatch: the match against the computer did not start");
    return finish(true);
  }
  if (bot_) bot_->runFrame(time().frameDelta());
}

void BotMatch::finish(bool reconnect) {
  step_ = Step::Done;
  reconnect_ = reconnect;
  world().destroy(object());
}

void BotMatch::destroyed() {
  bot_.reset();
  if (auto* net = world().findFacility<net::Network>()) {
    if (net->isConnected()) net->disconnect();
    net->setLinkFactory(nullptr);
    if (reconnect_) net->connectUsingSettings();
  }
  service_.reset();
}

}  // namespace game
