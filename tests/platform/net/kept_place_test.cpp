// A place written down for the tab: kept while in a room, gone when the phone leaves,
// and taken back by a fresh run of the program (a reloaded page) while the service keeps
// it; a ticket that is damaged or whose place is gone leaves the phone in the lobby.
#include <memory>

#include "net/kept_place.h"
#include "platform/net/net_fixture.h"
#include "platform/net/radio_link.h"

namespace nettest {
namespace {

// A store the test can read while the phone writes to it.
class SharedPlace : public net::KeptPlace {
 public:
  explicit SharedPlace(std::shared_ptr<net::KeptPlace> inner) : inner_(std::move(inner)) {}
  void keep(const net::PlaceTicket& t) override { inner_->keep(t); }
  std::optional<net::PlaceTicket> kept() override { return inner_->kept(); }
  void forget() override { inner_->forget(); }

 private:
  std::shared_ptr<net::KeptPlace> inner_;
};

class KeptPlaces : public ThreePhones {
 protected:
  KeptPlaces() {
    net(1).setKeptPlace(std::make_unique<SharedPlace>(tab_));
    net(1).setLinkFactory([this](const np::ConnectionSettings& s) -> std::unique_ptr<np::ClientLink> {
      return std::make_unique<RadioLink>(service_.linkFactory()(s), radio_);
    });
  }
  // The same tab after a reload: a new program, the tab's storage as it was.
  World& reloaded() {
    WorldOptions o;
    o.assetsDir = assets_.root();
    o.name = "B again";
    o.lockstepLoads = true;
    phones_.push_back(std::make_unique<World>(o));
    World& w = *phones_.back();
    net::Network::of(w).setLinkFactory(service_.linkFactory());
    net::Network::of(w).setKeptPlace(std::make_unique<SharedPlace>(tab_));
    w.loadScene("Arena");
    w.runFrame(1 / 60.f);
    return w;
  }
  std::shared_ptr<net::KeptPlace> tab_ = net::makeMemoryPlace();
  std::shared_ptr<Radio> radio_ = std::make_shared<Radio>();
};

TEST_F(KeptPlaces, ThePlaceIsKeptInARoomAndForgottenOnLeaving) {
  roomOfThree();
  auto t = tab_->kept();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->room, "arena");
  EXPECT_EQ(t->actor, net(1).localActor());
  EXPECT_EQ(t->service, "127.0.0.1:1");
  EXPECT_EQ(t->token.size(), np::kRejoinTokenLength);
  net(1).leaveRoom();
  frames(2);
  EXPECT_FALSE(tab_->kept());
}

TEST_F(KeptPlaces, AReloadedPageTakesItsPlaceBack) {
  roomOfThree();
  int actor = net(1).localActor();
  // The page goes away mid-match without a word: its link simply stops.
  radio_->holding = true;
  World& again = reloaded();
  auto& n = net::Network::of(again);
  ASSERT_TRUE(n.keptPlace());
  ASSERT_TRUE(n.resumeKeptPlace());
  EXPECT_TRUE(n.isRejoining());
  EXPECT_TRUE(n.inRoom());
  for (int i = 0; i < 3 * 60 && n.isRejoining(); ++i) frames(1);
  EXPECT_FALSE(n.isRejoining());
  ASSERT_TRUE(n.inRoom());
  EXPECT_EQ(n.localActor(), actor);
  EXPECT_EQ(n.currentRoom()->name(), "arena");
  EXPECT_EQ(n.currentRoom()->playerCount(), 3);
  ASSERT_TRUE(n.currentRoom()->property("ScoreToWin"));
  EXPECT_EQ(*n.currentRoom()->property("ScoreToWin"), 3);
  EXPECT_FALSE(n.isRoomMaster());
  // A new token with the place: the old one opens nothing now.
  auto t = tab_->kept();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->actor, actor);
  // The others still have three in the room, none of them away.
  EXPECT_EQ(net(0).currentRoom()->playerCount(), 3);
}

TEST_F(KeptPlaces, APlaceThatIsGoneLeavesTheReloadedPageInTheLobby) {
  roomOfThree();
  auto t = *tab_->kept();
  t.token = std::string(np::kRejoinTokenLength, 'f');  // not the place's token any more
  tab_->keep(t);
  World& again = reloaded();
  auto& n = net::Network::of(again);
  ASSERT_TRUE(n.resumeKeptPlace());
  for (int i = 0; i < 3 * 60 && n.isRejoining(); ++i) frames(1);
  EXPECT_FALSE(n.isRejoining());
  EXPECT_FALSE(n.inRoom());
  EXPECT_TRUE(n.isConnectedAndReady()) << "free to go to the lobby";
  EXPECT_FALSE(tab_->kept());
}

TEST(PlaceTicket, OnlyAWellFormedTicketIsRead) {
  net::PlaceTicket good{"ws://game.example/ws", "arena", 2, std::string(32, 'a')};
  auto back = net::decodeTicket(net::encodeTicket(good));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->service, good.service);
  EXPECT_EQ(back->room, good.room);
  EXPECT_EQ(back->actor, 2);
  EXPECT_EQ(back->token, good.token);
  EXPECT_EQ(back->scene, "") << "no scene loaded in the room yet";
  good.scene = "GameScene";
  back = net::decodeTicket(net::encodeTicket(good));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->scene, "GameScene");
  for (const char* bad : {"", "not json", "[]", R"({"service":"s","room":"arena","actor":2})",
                          R"({"service":"s","room":"arena","actor":0,"token":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
                          R"({"service":"s","room":"arena","actor":"2","token":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
                          R"({"service":"s","room":"","actor":2,"token":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
                          R"({"service":"s","room":"arena","actor":2,"token":"AAAA"})",
                          R"({"service":"s","room":"arena","actor":2,"token":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","scene":3})",
                          R"({"service":"s","room":"arena","actor":2,"token":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","scene":"../x"})"})
    EXPECT_FALSE(net::decodeTicket(bad)) << bad;
}

}  // namespace
}  // namespace nettest
