#pragma once
// Network: the room service as one phone's behaviours see it. One per World
// (world.facility<net::Network>()), so several phones can run in one process.
//
//   auto& net = world().facility<net::Network>();
//   net.connectUsingSettings();            // assets/settings/network.json
//   net.joinLobby();
//   net.createRoom("arena", {.maxPlayers = 4, .customProperties = {{"ScoreToWin", 3}}});
//   net.currentRoom()->players();          // join order
//   net.spawn("Prefabs/Player/Player P1", pos);
//
// Everything the service reports reaches behaviours that derive from NetworkCallbacks,
// while they are enabled, in step 1 of the frame (see World::runFrame). Requests go out
// at the send rate; replies arrive in a later frame.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/facility.h"
#include "core/math.h"
#include "core/ref.h"
#include "net/kept_place.h"
#include "netproto/link.h"
#include "netproto/messages.h"
#include "netproto/settings.h"

namespace engine {
class Behaviour;
class SceneObject;
class Template;
}  // namespace engine

namespace engine::net {

class NetworkView;
using netproto::ConnectionSettings;
using Value = nlohmann::json;  // any msgpack value: call arguments, properties, spawn data
using Properties = std::map<std::string, Value, std::less<>>;

// Who a remote call goes to. All runs at once on the sender too; MasterClient runs at
// once when the sender is the room master.
enum class Target { All = 0, Others = 1, MasterClient = 2 };

// A room as the lobby lists it. Only rooms that changed are reported; a room that was
// closed, hidden or removed is reported once so that a cached list can drop it.
struct RoomInfo {
  std::string name;
  bool isOpen = true;
  bool isVisible = true;
  bool removedFromList = false;
  int playerCount = 0;
  int maxPlayers = 0;
};

struct RoomOptions {
  int maxPlayers = 0;  // 0: the service's own limit
  bool isVisible = true;
  bool isOpen = true;
  Properties customProperties{};
};

struct Player {
  int actorNumber = 0;  // 1, 2, ... in join order within the room
  std::string nickname;
  bool isLocal = false;
  bool isInactive = false;  // left with the flag that keeps its place
};

// Why a create or join failed; the room and the client's state are unchanged.
enum class JoinError {
  NameTaken = 1,
  NoSuchRoom = 2,
  RoomFull = 3,
  RoomClosed = 4,
  InvalidRequest = 5,  // bad name, bad options, not connected, already in a room
};

enum class DisconnectReason {
  ClientRequest,  // disconnect() was called
  ConnectFailed,  // nothing answered
  Refused,        // wrong application identity or protocol version; message says which
  Dropped,        // the service ended the connection (limits broken, shut down)
  Lost,           // the link timed out
};

class Room;

// The service's reports. A behaviour that derives from this (next to Behaviour) hears
// them while it is enabled; nothing needs registering. Every one has a default that
// does nothing.
class NetworkCallbacks {
 public:
  virtual ~NetworkCallbacks() = default;
  // Connected and ready for matchmaking: after connecting, and again after leaving a room.
  virtual void readyForMatchmaking() {}
  virtual void joinedLobby() {}
  virtual void roomListChanged(const std::vector<RoomInfo>& /*changed*/) {}
  // This client made the room; joinedRoom() follows.
  virtual void roomCreated() {}
  virtual void createRoomFailed(JoinError /*error*/, const std::string& /*message*/) {}
  virtual void joinedRoom() {}
  virtual void joinRoomFailed(JoinError /*error*/, const std::string& /*message*/) {}
  virtual void leftRoom() {}
  virtual void playerEntered(const Player& /*player*/) {}
  virtual void playerLeft(const Player& /*player*/) {}  // player.isInactive if it kept its place
  // A player who had kept its place (left inactive, or lost its link) is gone for good.
  virtual void playerPlaceExpired(const Player& /*player*/) {}
  // Back in the room after a lost connection, with the same actor number and objects.
  virtual void rejoinedRoom() {}
  virtual void nicknameChanged(const Player& /*player*/) {}
  virtual void roomMasterChanged(const Player& /*newMaster*/) {}
  virtual void disconnected(DisconnectReason /*reason*/, const std::string& /*message*/) {}
};

// The room this client is in. The room master may close or hide it.
class Room {
 public:
  const std::string& name() const { return name_; }
  int maxPlayers() const { return maxPlayers_; }
  int playerCount() const { return static_cast<int>(players().size()); }
  // Players active or keeping their place.
  int memberCount() const { return static_cast<int>(all_.size()); }
  bool isOpen() const { return isOpen_; }
  bool isVisible() const { return isVisible_; }
  // Sent to the service; takes effect here when the service confirms. Only the room
  // master may change them.
  void setOpen(bool open);
  void setVisible(bool visible);
  const Properties& customProperties() const { return properties_; }
  // The value stored under key, or nullptr.
  const Value* property(std::string_view key) const;

  // Active players, in join order.
  std::vector<Player> players() const;
  const Player* player(int actorNumber) const;  // active or inactive
  const Player* roomMaster() const;
  int roomMasterActor() const { return masterActor_; }

 private:
  friend class Network;
  class Network* owner_ = nullptr;
  std::string name_;
  int maxPlayers_ = 0;
  bool isOpen_ = true;
  bool isVisible_ = true;
  Properties properties_;
  std::vector<Player> all_;  // join order, inactive ones included
  int masterActor_ = 0;
};

class Network : public Facility {
 public:
  Network();
  ~Network() override;

  // ---- connection ----
  // Connects with the settings shipped with the build (settings/network.json in the
  // world's assets folder). False (and a log line) when the file is missing or bad.
  bool connectUsingSettings();
  bool connect(const ConnectionSettings& settings);
  // A connect whose link ends before the service's welcome (a handshake lost on a bad
  // radio) is tried again this many times in all, a second apart, before disconnected()
  // says ConnectFailed. None of the tries is reported.
  static constexpr int kConnectTries = 4;
  static constexpr double kConnectPause = 1;
  // A link that has not connected in this long is given up (a browser's socket can wait
  // on a lost handshake for minutes), and counts as one lost try.
  static constexpr double kConnectSeconds = 10;
  // A welcomed link lost outside a room (in the lobby, on the room list) is made again
  // this many times, after pauses of 1, 2, 4 s, before disconnected() tells of the
  // loss; while they run the phone counts as connected. Back in, readyForMatchmaking()
  // comes again with the same nickname, and lobbyRelinks() has grown by one. A create or
  // join whose answer went down with the link is asked again once back.
  static constexpr int kRelinkTries = 3;
  int lobbyRelinks() const { return relinks_; }
  // Settings that connectUsingSettings() takes instead of the file (a service started on
  // another port by the headless runner).
  void useSettings(const ConnectionSettings& settings);
  // In a room, leaves it first (the others see a leave, not a lost link).
  void disconnect();
  // How connects make their link: ENet by default; tests hand in the in-process
  // service's factory before the first connect.
  void setLinkFactory(netproto::LinkFactory factory);
  // Called with the settings before each connect (not before a rejoin's tries, whose
  // room lives on the service that was lost): the game hands in what starts a service of
  // its own when the settings are this machine's and nobody serves them, so that a Retry
  // after the copy that served them quit finds a service again.
  using ServiceStarter = std::function<void(const ConnectionSettings&)>;
  void setServiceStarter(ServiceStarter starter);
  // From connect() until the link closes: connecting, greeting or ready.
  bool isConnected() const;
  // Connected, greeted and free to join the lobby or a room.
  bool isConnectedAndReady() const;
  const ConnectionSettings& settings() const { return settings_; }

  // ---- redirects ----
  // A service may answer a create, join or rejoin with "ask there" (the room is on
  // another of its servers); the phone connects there, greets it as itself and asks
  // again, unseen by the behaviours: no disconnect, no lobby change, no second ready
  // report. After this many for one request it fails, as createRoomFailed or
  // joinRoomFailed say.
  static constexpr int kMaxRedirects = 3;
  // How long the server a redirect names has to greet the phone; the link in use is not
  // read meanwhile.
  static constexpr double kRedirectSeconds = 4;

  // ---- a lost connection ----
  // When the link to the service is lost while in a room, disconnected() is reported and
  // the phone keeps its room, its actor number and its objects while it reconnects, once
  // a second, for up to the rejoin window (the service keeps the place as long); back in,
  // rejoinedRoom() follows. Giving up (the window ran out, the place is gone, or
  // stopRejoining) leaves the room as leftRoom() says.
  bool isRejoining() const { return roomState_ == RoomState::Away; }

  // ---- a place that outlives the program ----
  // Where this phone writes down its place while in a room (the tab's sessionStorage in
  // the browser; nothing on the desktop), so that a page reloaded in the middle of a
  // match can take it back.
  void setKeptPlace(std::unique_ptr<KeptPlace> place);
  // The place an earlier run of this tab wrote down, if any.
  std::optional<PlaceTicket> keptPlace() const;
  // Connects and goes straight back into that place, as after a lost link (the same
  // tries, for the rejoin window): rejoinedRoom() once in, with the room as it is now;
  // leftRoom() and readyForMatchmaking() when the place is gone. False when there is no
  // kept place, or the phone is connected already.
  bool resumeKeptPlace();
  // The scene where this phone's match in the room runs, once it has begun here (after
  // a resumed place: the one the earlier run wrote down); empty before and outside a
  // room. A page reloaded with none goes back to the room's screen, not into a match.
  const std::string& roomScene() const;
  void keepRoomScene(std::string_view scene);
  void stopRejoining();
  void setRejoinWindow(double seconds) { rejoinWindow_ = seconds; }

  // ---- lobby and rooms ----
  void joinLobby();
  void leaveLobby();
  bool inLobby() const { return lobby_ == LobbyState::In; }
  bool createRoom(const std::string& name, const RoomOptions& options = {});
  bool joinRoom(const std::string& name);
  // With becomeInactive the player keeps its place (and its objects) for a while.
  bool leaveRoom(bool becomeInactive = false);
  bool inRoom() const { return room_ != nullptr; }
  Room* currentRoom() { return room_.get(); }
  const Room* currentRoom() const { return room_.get(); }
  const Player* localPlayer() const;
  int localActor() const { return localActor_; }
  // The actor that sent the remote call being run now (this phone's own for a call it
  // runs at once); 0 outside a remote call. Lets a receiver check who may call it.
  int callSender() const { return callSender_; }
  bool isRoomMaster() const;

  const std::string& nickname() const { return nickname_; }
  void setNickname(std::string name);

  // ---- rates ----
  // How many times a second queued messages go out, and how many times a second the
  // owned views write their state. The game sets 60 and 30.
  int sendRate() const { return sendRate_; }
  void setSendRate(int perSecond);
  int serializationRate() const { return serializationRate_; }
  void setSerializationRate(int perSecond);

  // ---- scenes ----
  // When on, the room master's loadScene makes the others load the same scene.
  bool automaticSceneFollowing() const { return followScene_; }
  void setAutomaticSceneFollowing(bool on) { followScene_ = on; }
  // Loads a scene (at the end of this frame) and holds incoming messages from now until
  // the new scene exists; then they are delivered in order.
  void loadScene(std::string_view name);
  void loadScene(int index);
  bool holdingMessages() const { return holding_; }

  // ---- objects ----
  // Copies a template on every phone in the room; this phone owns the copy's views.
  // The path resolves only inside assets/templates/. Returns the local copy, or an
  // absent Ref (and a log line) when the template does not load.
  Ref<SceneObject> spawn(std::string_view templatePath, Vec3 position, float rotation = 0, int group = 0,
                         Value data = Value::array());
  NetworkView* findView(int viewId) const;

  // The facility of a world, with the world known to it (connect before any object).
  static Network& of(World& world);

  // ---- for the engine and tests ----
  // Listeners that are not behaviours (tools, tests); they stay until removed.
  void addListener(NetworkCallbacks& listener);
  void removeListener(NetworkCallbacks& listener);
  struct Counters {
    std::uint64_t sent = 0, received = 0, malformed = 0, callsDropped = 0, statesDropped = 0;
  };
  const Counters& counters() const { return counters_; }

  // Facility
  int order() const override { return -100; }
  void dispatchNetwork(World& world) override;
  void endFrame(World& world) override;
  void componentAdded(Component& c) override;
  void componentRemoved(Component& c) override;
  void sceneLoadStarted(World& world) override;
  void sceneLoaded(World& world) override;

  // Used by NetworkView.
  void sendCall(NetworkView& view, std::string_view method, Target target, const Value& args);
  void runCall(NetworkView& view, std::string_view method, const Value& args, int sender);

 private:
  friend class Room;
  struct Impl;
  void queue(const netproto::ClientMessage& m);
  // A create, join or rejoin: sent, and kept until its answer for a redirect to repeat.
  void request(const netproto::ClientMessage& m, bool create, bool rejoin);
  void follow(const netproto::Redirect& m);
  std::size_t pollHop(std::vector<netproto::LinkEvent>& events);
  void endHop();
  netproto::Bytes helloBytes() const;
  void failRequest(const std::string& why);
  void backToLobby();
  template <class F>
  void notify(F&& f);
  void handle(netproto::ServiceMessage& m);
  void handleClosed(DisconnectReason reason, std::string message);
  // room_mirror.cpp
  void enterRoom(const netproto::JoinedRoom& m);
  void restoreRoom(const netproto::JoinedRoom& m);
  void playerEntered(const netproto::PlayerEntered& m);
  void playerLeft(const netproto::PlayerLeft& m);
  void masterChanged(const netproto::MasterChanged& m);
  void nicknameChanged(const netproto::NicknameChanged& m);
  // rejoin.cpp
  void tryRejoin();
  void askToRejoin();
  void rejoined(netproto::JoinedRoom& m);
  void giveUpRejoin(const std::string& why);
  void keepPlace();
  void forgetPlace();
  // replication.cpp
  void announceOwnObjects();
  void dropRoomObjects();
  void callFromService(const netproto::CallFrom& m);
  void stateFromService(const netproto::StateFrom& m);
  void spawnFromService(const netproto::SpawnFrom& m);
  void removeObjectsOf(int actor);
  void writeStates();
  void flushOut();
  void keepAlive();

  // Where the phone stands, besides its link (Connection::State):
  //   lobby  Out ──joinLobby──▶ Joining ──LobbyJoined──▶ In; leaving it, a room or a lost
  //          link: Out.
  //   room   None ──JoinedRoom──▶ In ──leaveRoom──▶ Leaving ──LeftRoom──▶ None
  //                                In ──link lost, with a token──▶ Away ──rejoined──▶ In
  //                                Away ──gave up (window, place gone)──▶ None
  // In and Away hold room_; while Away nothing of the room is queued for the service.
  enum class LobbyState { Out, Joining, In };
  enum class RoomState { None, In, Leaving, Away };

  std::unique_ptr<Impl> impl_;
  World* world_ = nullptr;
  ConnectionSettings settings_;
  std::unique_ptr<Room> room_;
  LobbyState lobby_ = LobbyState::Out;
  RoomState roomState_ = RoomState::None;
  int relinks_ = 0;  // lost lobby links made again
  bool holding_ = false;
  bool followScene_ = false;
  int localActor_ = 0;
  int callSender_ = 0;
  std::string nickname_;
  int sendRate_ = 30;
  int serializationRate_ = 10;
  double rejoinWindow_ = 30;
  Counters counters_;
};

}  // namespace engine::net
