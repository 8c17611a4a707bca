#pragma once
// Three phones and one in-process room service, for the network client's tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/network.h"
#include "net/network_view.h"
#include "engine.h"
#include "server/local_service.h"
#include "support/temp_assets.h"

namespace nettest {

using namespace engine;

// What the probes of one phone saw, in order.
struct Events {
  std::vector<std::string> lines;
  int generation = 0;
  bool has(const std::string& s) const;
  std::size_t count(const std::string& prefix) const;
};

// Records every report of the service, remote calls and state stream traffic.
class NetProbe : public Behaviour, public net::NetworkCallbacks, public net::StreamObserver {
 public:
  int generation = 0;
  Vec3 received;
  int writes = 0, reads = 0;

  void created() override;
  void readyForMatchmaking() override { note("ready"); }
  void joinedLobby() override { note("lobby"); }
  void roomListChanged(const std::vector<net::RoomInfo>& list) override;
  void roomCreated() override { note("created"); }
  void createRoomFailed(net::JoinError e, const std::string&) override { note("createFailed:" + std::to_string(int(e))); }
  void joinedRoom() override { note("joined"); }
  void joinRoomFailed(net::JoinError e, const std::string&) override { note("joinFailed:" + std::to_string(int(e))); }
  void leftRoom() override { note("left"); }
  void playerEntered(const net::Player& p) override { note("entered:" + std::to_string(p.actorNumber) + ":" + p.nickname); }
  void playerLeft(const net::Player& p) override {
    note("playerLeft:" + std::to_string(p.actorNumber) + (p.isInactive ? ":inactive" : ""));
  }
  void nicknameChanged(const net::Player& p) override { note("nick:" + std::to_string(p.actorNumber) + ":" + p.nickname); }
  void roomMasterChanged(const net::Player& p) override { note("master:" + std::to_string(p.actorNumber)); }
  void disconnected(net::DisconnectReason r, const std::string& m) override {
    note("disconnected:" + std::to_string(int(r)) + ":" + m);
  }
  void writeState(net::StateStream& s) override {
    ++writes;
    s.write(transform().position());
  }
  void readState(net::StateStream& s) override {
    ++reads;
    s.read(received);
  }

  void RPC_Note(std::string text) { note("note:" + text); }
  void RPC_Hit(float damage) { note("hit:" + std::to_string(int(damage))); }
  void NotRemote() { note("not remote"); }

  void note(const std::string& s);
};

class ThreePhones : public ::testing::Test {
 protected:
  ThreePhones();

  World& phone(int i) { return *phones_[i]; }
  net::Network& net(int i) { return net::Network::of(*phones_[i]); }
  Events& events(int i) { return phones_[i]->shared<Events>(); }
  // The probe of the scene view (view id 5) on a phone.
  NetProbe* sceneProbe(int i);
  // Frames of 1/60 s on every phone, in order A, B, C.
  void frames(int n = 1);
  // Connects every phone and waits until all are ready.
  void connectAll();
  // A makes the room, B and C join it.
  void roomOfThree(const std::string& name = "arena");

  testing_support::TempAssets assets_;
  server::LocalService service_;
  std::vector<std::unique_ptr<World>> phones_;
};

}  // namespace nettest
