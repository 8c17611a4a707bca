// The load handshake when a link dies under one of its calls: the call in, a phone's
// report or the start went out on a link that never delivered it. The phone gets back
// into its place, and the match must still start on every phone, judged by the room
// master of the start; a page reloaded before its match began goes back to the room
// and is called in, rather than taken for a page back in a running match.
#include <functional>

#include "battle/lobby/lobby_phones.h"
#include "battle/match/GameManager.h"
#include "net/kept_place.h"
#include "world/vocabulary.h"

namespace lobby_test {
namespace {

using nettest::Radio;

// A tab's storage, which outlives the page's World.
class Tab : public net::KeptPlace {
 public:
  explicit Tab(std::shared_ptr<net::KeptPlace> store) : store_(std::move(store)) {}
  void keep(const net::PlaceTicket& t) override { store_->keep(t); }
  std::optional<net::PlaceTicket> kept() override { return store_->kept(); }
  void forget() override { store_->forget(); }

 private:
  std::shared_ptr<net::KeptPlace> store_;
};

game::GameManager* gm(World& w) { return game::GameManager::Instance(w).get(); }
bool started(World& w) { return gm(w) && gm(w)->hasStarted(); }
bool inBattle(World& w) { return w.sceneName() == game::scenes::GameScene; }
float countdown(World& w) {
  const reflect::FieldInfo* f = gm(w)->typeInfo()->field("timer");
  return *static_cast<float*>(f->at(gm(w)));
}

class LostInTheHandshake : public LobbyPhones {
 protected:

  // A (peer 1) makes the room, B (peer 2) joins; each with a radio of its own.
  void SetUp() override {
    a_ = &phone("A", 501, {}, radio_[0]);
    b_ = &phone("B", 502, {}, radio_[1]);
    net(*b_).setKeptPlace(std::make_unique<Tab>(tab_));
    createRoom(*a_, "arena", "5");
    joinByName(*b_, "Player2", "arena");
    ASSERT_TRUE(until([&] { return net(*a_).currentRoom()->playerCount() == 2; }));
    frames(5);
  }
  World& a() { return *a_; }
  World& b() { return *b_; }

  std::shared_ptr<Radio> radio_[2] = {std::make_shared<Radio>(), std::make_shared<Radio>()};
  std::shared_ptr<net::KeptPlace> tab_ = net::makeMemoryPlace();
  World* a_ = nullptr;
  World* b_ = nullptr;
};

struct Loss {
  const char* what;
  int phone;  // whose link dies: 0 A (the room master), 1 B
  // From when its sends are held, and when its link dies with them.
  std::function<bool(World& a, World& b)> muteFrom, cutAt;
};

class LostCall : public LostInTheHandshake, public ::testing::WithParamInterface<Loss> {};

TEST_P(LostCall, TheMatchStillStartsOnBothPhones) {
  const Loss& loss = GetParam();
  World& lossy = loss.phone == 0 ? a() : b();
  menu(a()).OnClick_StartGame();
  ASSERT_TRUE(until([&] { return loss.muteFrom(a(), b()); }));
  radio_[loss.phone]->muted = true;
  ASSERT_TRUE(until([&] { return loss.cutAt(a(), b()); }));
  service.cut(static_cast<server::PeerId>(loss.phone + 1));
  radio_[loss.phone]->muted = false;
  ASSERT_TRUE(until([&] { return net(lossy).isRejoining(); }, 5));

  ASSERT_TRUE(until([&] { return started(a()) && started(b()); }, 1200))
      << "A counted " << player(a())->playersInGame << "; B in " << b().sceneName();
  EXPECT_FALSE(net(lossy).isRejoining());
  EXPECT_TRUE(inBattle(b()));
  EXPECT_EQ(player(a())->playersInGame, 2);
  const int master = net(a()).localActor();
  EXPECT_EQ(gm(a())->judgeActor(), master);
  EXPECT_EQ(gm(b())->judgeActor(), master);
}

INSTANTIATE_TEST_SUITE_P(
    Handshake, LostCall,
    ::testing::Values(
        // B hears the call in, loads, and its report goes down with its link.
        Loss{"BsReport", 1, [](World&, World&) { return true; }, [](World&, World& b) { return inBattle(b); }},
        // A loads and its call in goes down with its link; B stands in as room master
        // meanwhile, and A takes the room back when it returns.
        Loss{"AsCallIn", 0, [](World&, World&) { return true; }, [](World& a, World&) { return inBattle(a); }},
        // A counts B's report and starts; its start call goes down with its link.
        Loss{"AsStart", 0, [](World& a, World&) { return inBattle(a); }, [](World& a, World&) { return started(a); }}),
    [](const ::testing::TestParamInfo<Loss>& info) { return std::string(info.param.what); });

TEST_F(LostInTheHandshake, APageReloadedBeforeItsMatchBeganIsCalledInAgain) {
  menu(a()).OnClick_StartGame();
  radio_[1]->muted = true;  // B's report goes down with the page
  ASSERT_TRUE(until([&] { return inBattle(b()); }));
  ASSERT_TRUE(tab_->kept());
  EXPECT_EQ(tab_->kept()->scene, "") << "the match has not begun on B";

  // The page goes without a word; the same tab starts the game again from its menu. The
  // old World is kept, unrun, so that it says nothing on its way out.
  service.cut(2);
  radio_[1]->muted = false;
  auto old = std::move(worlds[1]);
  worlds[1] = std::make_unique<World>(WorldOptions{.assetsDir = dir.root(), .seed = 7, .lockstepLoads = true, .name = "B again"});
  b_ = worlds[1].get();
  net(b()).setLinkFactory(service.linkFactory());
  net(b()).setKeptPlace(std::make_unique<Tab>(tab_));
  b().loadScene("Menu");

  // Back in its place on the room's screen, then called into the battle scene by A.
  ASSERT_TRUE(until([&] { return net(b()).inRoom() && !net(b()).isRejoining(); }, 600));
  ASSERT_TRUE(until([&] { return started(b()); }, 600)) << "B in " << b().sceneName();
  EXPECT_TRUE(inBattle(b()));
  EXPECT_GT(countdown(b()), 0) << "a first start, with its countdown, not a running match taken back";
  ASSERT_TRUE(until([&] { return started(a()); }));
  EXPECT_EQ(player(a())->playersInGame, 2);
  EXPECT_EQ(gm(b())->judgeActor(), net(a()).localActor());
}

}  // namespace
}  // namespace lobby_test
