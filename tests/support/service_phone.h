#pragma once
// A phone that speaks the wire protocol itself, on the room service's in-process
// transport: it greets when made and keeps every message it hears, so a test can ask
// both "what came since I last looked" and "what was the last of this kind".
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "netproto/messages.h"
#include "server/local_service.h"

namespace testsupport {

class ServicePhone {
 public:
  // Another application or protocol version reaches the service's refusals.
  ServicePhone(server::LocalService& service, std::string nickname, std::string app = "battle2d",
               int version = netproto::kProtocolVersion)
      : link(service.connect()), peer(service.lastPeer()) {
    send(netproto::Hello{version, std::move(app), std::move(nickname)});
  }

  void send(const netproto::ClientMessage& m, netproto::Channel channel = netproto::Channel::Reliable) {
    link->send(netproto::encode(m), channel);
  }
  // Bytes as they stand, for what no well-behaved phone would send.
  void sendBytes(const netproto::Bytes& bytes) { link->send(bytes, netproto::Channel::Reliable); }

  // What arrived since the last look; everything heard stays in `got` as well. The
  // service never sends what a phone cannot read, so an undecodable message fails the
  // test; a close is kept as its reason.
  std::vector<netproto::ServiceMessage> take() {
    std::vector<netproto::LinkEvent> events;
    link->poll(events);
    std::vector<netproto::ServiceMessage> fresh;
    for (auto& e : events) {
      if (e.kind == netproto::LinkEvent::Kind::Closed) closedWith = e.reason.empty() ? "closed" : e.reason;
      if (e.kind != netproto::LinkEvent::Kind::Message) continue;
      auto m = netproto::decodeService(e.bytes);
      EXPECT_TRUE(m) << "a message from the service that does not decode";
      if (m) fresh.push_back(std::move(*m));
    }
    got.insert(got.end(), fresh.begin(), fresh.end());
    return fresh;
  }
  template <class M>
  std::vector<M> takeOf() {
    std::vector<M> out;
    for (auto& m : take())
      if (auto* x = std::get_if<M>(&m)) out.push_back(*x);
    return out;
  }
  // The lobby entries that arrived since the last look, in order.
  std::vector<netproto::RoomEntry> entries() {
    std::vector<netproto::RoomEntry> out;
    for (auto& l : takeOf<netproto::RoomList>()) out.insert(out.end(), l.rooms.begin(), l.rooms.end());
    return out;
  }

  // The latest message of a kind heard so far, or null.
  template <class M>
  const M* last() const {
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (auto* x = std::get_if<M>(&*it)) return x;
    return nullptr;
  }
  // Whether any lobby list heard so far held the room, as listed or as removed.
  bool heard(const std::string& room, bool removed) const {
    for (auto& m : got)
      if (auto* l = std::get_if<netproto::RoomList>(&m))
        for (auto& e : l->rooms)
          if (e.name == room && e.removed == removed) return true;
    return false;
  }

  std::unique_ptr<netproto::ClientLink> link;
  server::PeerId peer;
  std::vector<netproto::ServiceMessage> got;
  std::string closedWith;  // empty while the link is open
};

}  // namespace testsupport
