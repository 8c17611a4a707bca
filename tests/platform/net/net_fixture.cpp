/*
 * Sets up three engine worlds against one in-process service and turns what each world's probes
 * see into text lines. The constructor writes the scenes, template and settings to a temporary
 * folder before any world loads them. Requests made later take effect only as frames() steps the
 * worlds, so connectAll() and roomOfThree() step frames before they check the outcome. Probes
 * append to their world's shared Events, which tests compare in order.
 */
#include "platform/net/net_fixture.h"

#include <algorithm>

namespace nettest {

REFLECT(NetProbe) {
  t.field("generation", &NetProbe::generation);
  t.rpc("RPC_Note", &NetProbe::RPC_Note).rpc("RPC_Hit", &NetProbe::RPC_Hit);
  // Registered with method(), not rpc(), so a remote call that names it is dropped.
  t.method("NotRemote", &NetProbe::NotRemote);
}

bool Events::has(const std::string& s) const { return std::find(lines.begin(), lines.end(), s) != lines.end(); }

// Matches by prefix: "playerLeft:2" also counts "playerLeft:2:inactive".
std::size_t Events::count(const std::string& prefix) const {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The counter sits in the world's Events, not in the probe, so a probe made by a later scene gets
// a higher number.
void NetProbe::created() { generation = ++world().shared<Events>().generation; }

void NetProbe::roomListChanged(const std::vector<net::RoomInfo>& list) {
  std::string s = "list:";
  for (auto& r : list)
    s += r.name + (r.isOpen ? "/open" : "/closed") + (r.isVisible ? "/visible" : "/hidden") +
         (r.removedFromList ? "/removed" : "") + "/" + std::to_string(r.playerCount) + "/" + std::to_string(r.maxPlayers) +
         ";";
  note(s);
}

void NetProbe::note(const std::string& s) {
  // Only the scene view's probe speaks for the phone; spawned probes prefix their view.
  auto* v = object().get<net::NetworkView>();
  // A probe on view 1000 writes "[1000] hit:7", the one on view 5 plain "hit:7".
  std::string who = v && v->viewId() != 5 ? "[" + std::to_string(v->viewId()) + "] " : "";
  world().shared<Events>().lines.push_back(who + s);
}

NetProbe* ThreePhones::sceneProbe(int i) {
  auto* v = net(i).findView(5);
  return v ? v->object().get<NetProbe>() : nullptr;
}

ThreePhones::ThreePhones() {
  assets_.write("scenes/list.json", R"(["Arena", "Other"])");
  // The scene view: the same id on every phone, owned by the room master.
  const char* arena = R"({"objects": [
    {"id": "hub", "name": "Hub", "components": [{"type": "NetworkView", "viewID": 5}, {"type": "NetProbe"}]}
  ]})";
  assets_.write("scenes/Arena.json", arena);
  assets_.write("scenes/Other.json", arena);
  assets_.write("templates/Prefabs/Test/Box.json", R"({"object":
    {"id": "box", "name": "Box", "tag": "Player",
     "components": [{"type": "NetworkView", "observed": ["@box/NetProbe"]}, {"type": "NetProbe"}]}})");
  assets_.write("settings/network.json", R"({"host": "127.0.0.1", "port": 1, "appId": "battle2d", "protocolVersion": 1})");
  for (const char* name : {"A", "B", "C"}) {
    WorldOptions o;
    o.assetsDir = assets_.root();
    o.name = name;
    o.lockstepLoads = true;
    phones_.push_back(std::make_unique<World>(o));
    World& w = *phones_.back();
    net::Network::of(w).setLinkFactory(service_.linkFactory());
    net::Network::of(w).setNickname(name);
    w.loadScene("Arena");
    // The scene switch happens within a frame; without this one, findView(5) would have no view to
    // find.
    w.runFrame(1 / 60.f);
  }
}

void ThreePhones::frames(int n) {
  for (int i = 0; i < n; ++i)
    for (auto& p : phones_) p->runFrame(1 / 60.f);
}

void ThreePhones::connectAll() {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(net(i).connectUsingSettings());
  frames(2);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(net(i).isConnectedAndReady()) << i;
}

void ThreePhones::roomOfThree(const std::string& name) {
  connectAll();
  // Joining one at a time fixes the actor numbers: A is 1 and room master, B is 2, C is 3.
  net(0).createRoom(name, {.maxPlayers = 4, .customProperties = {{"ScoreToWin", 3}}});
  frames(2);
  net(1).joinRoom(name);
  frames(2);
  net(2).joinRoom(name);
  frames(2);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(net(i).inRoom()) << i;
}

}  // namespace nettest
