#pragma once
// Inside the client facility: what Network keeps beyond its header, shared by the files
// it is written in (network.cpp: connecting and the frame; service_messages.cpp: what
// each message from the service does; room_mirror.cpp: the room as this phone sees it;
// replication.cpp: views, spawns, calls and state streams; redirect.cpp: following a
// redirect; rejoin.cpp: getting back into a kept place). Nothing outside net/ includes it.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/world.h"
#include "net/connection.h"
#include "net/network.h"
#include "net/service_link.h"
#include "netproto/messages.h"

namespace engine::net {

using netproto::Bytes;
using netproto::Channel;
using netproto::LinkEvent;
namespace np = netproto;


inline np::Raw toRaw(const Value& v) {
  if (v.is_null()) return {};
  return np::Raw{Value::to_msgpack(v)};
}

// Values that came through the protocol's decoder are well formed msgpack; a map with
// keys that JSON cannot hold is the one thing left that can fail here.
inline bool fromRaw(const np::Raw& r, Value& out) {
  if (r.bytes.empty()) {
    out = nullptr;
    return true;
  }
  out = Value::from_msgpack(r.bytes, true, false);
  return !out.is_discarded();
}

inline JoinError joinErrorOf(np::ErrorCode c) {
  switch (c) {
    case np::ErrorCode::NameTaken: return JoinError::NameTaken;
    case np::ErrorCode::NoSuchRoom: return JoinError::NoSuchRoom;
    case np::ErrorCode::RoomFull: return JoinError::RoomFull;
    case np::ErrorCode::RoomClosed: return JoinError::RoomClosed;
    default: return JoinError::InvalidRequest;
  }
}


// Where the phone stands with the service is the link's state (Connection), the lobby's
// (Network::LobbyState) and the room's (Network::RoomState); this holds the data each
// state needs: the link, what waits to go out, what waits to be delivered, and who
// listens.
// What the facility keeps beyond the header: the link, what waits to go out, what waits
// to be delivered, and who listens.
struct Network::Impl {

  struct Closed {
    DisconnectReason reason;
    std::string message;
  };
  using Incoming = std::variant<np::ServiceMessage, Closed>;

  struct BehaviourListener {
    Behaviour* behaviour;
    NetworkCallbacks* callbacks;
    LifeToken life;
  };

  netproto::LinkFactory factory;
  ServiceStarter starter;
  std::unique_ptr<KeptPlace> kept = makeTabPlace();
  Connection conn;  // the link in use
  std::optional<ConnectionSettings> override;
  std::string refusal;  // what the service said before it closed the link in use

  std::vector<Bytes> outReliable;
  std::vector<Bytes> outStates;
  std::deque<Incoming> incoming;

  std::vector<BehaviourListener> behaviours;
  std::vector<NetworkCallbacks*> listeners;
  std::map<int, NetworkView*> views;  // by id; ordered, so that states go out in one order

  // The place to get back into after a lost link, while the room state is Away.
  struct Ticket {
    std::string room;
    int actor = 0;
    std::string token;
    double until = 0, nextTry = 0;
  };
  Ticket away;
  std::string token;  // of the room this phone is in; never logged
  std::string roomScene;  // where this phone's match in the room runs, once begun

  // A connect that has not been welcomed yet: how many more links it may try, and when
  // the next one starts (0: none waits).
  int connectTriesLeft = 0;
  double nextConnectAt = 0;
  // A welcomed link lost outside a room: how many more links it may try before the loss
  // is reported, the pause before the next (doubled at each), and whether one is under
  // way.
  int relinkTriesLeft = 0;
  double relinkPause = 0;
  bool relinking = false;
  // When the link in use began connecting (-1: it is not connecting).
  double connectingSince = -1;

  // The create, join or rejoin waiting for its answer, as sent: a redirect repeats it
  // on the server it names.
  struct Request {
    Bytes bytes;
    bool create = false, rejoin = false;
    int redirects = 0;
  };
  std::optional<Request> request;
  // The create or join whose answer went down with a link lost in the lobby: asked
  // again once the link is made again.
  std::optional<Request> relinkRequest;
  // A link to the server a redirect named, greeting it. The link in use waits, unread,
  // until this one is in; should this one fail, it goes on as before.
  struct Hop {
    Connection conn;
    std::string refusal;
    double until = 0;  // world seconds; the link in use would time out unread if it waited on
  };
  std::optional<Hop> hop;
  bool lobbyElsewhere = false;  // the lobby this phone is in was on the server it left
  bool quietLobby = false;      // a lobby joined again on the new server, not news to anyone

  double sendClock = 0;
  double stateClock = 0;
  double clock = 0;  // world seconds: the rejoin's tries, the redirect's wait, the heartbeat
  int nextView = 1;
  np::DecodeLimits limits;

  std::unique_ptr<np::ClientLink> makeLink(const ConnectionSettings& s) const {
    return factory ? factory(s) : makeServiceLink(s);
  }

  Impl() {
    // The service's own messages can be long (a full room list, a room full of spawns).
    limits.maxBytes = 1 << 20;
    limits.maxArray = 1 << 16;
    limits.maxString = 1 << 16;
  }
};

template <class F>
void Network::notify(F&& f) {
  // Copies: a callback may add or remove listeners.
  auto behaviours = impl_->behaviours;
  for (auto& l : behaviours) {
    if (!l.life->alive || !l.behaviour->isActiveAndEnabled()) continue;
    l.behaviour->world().guard(*l.behaviour, "network callback", [&] { f(*l.callbacks); });
  }
  auto others = impl_->listeners;
  for (auto* l : others)
    if (std::find(impl_->listeners.begin(), impl_->listeners.end(), l) != impl_->listeners.end()) f(*l);
}

}  // namespace engine::net
