#pragma once
// The service's outbound paths when one loop carries several transports. Each transport
// has its own (ENet's in enet_server.cpp, WebSocket's in WebTransport); PeerRoutes is the
// service's one Outbox and only picks which path a peer's messages take, by the
// transport bit of its id.
#include <string>

#include "server/room_service.h"

namespace server {

class WebTransport;

class PeerRoutes : public Outbox {
 public:
  explicit PeerRoutes(Outbox& enet) : enet_(enet) {}
  // The WebSocket peers' path; nullptr while there is none (their messages go nowhere).
  void useWeb(Outbox* web) { web_ = web; }

  void send(PeerId peer, const Bytes& bytes, Channel channel) override;
  void drop(PeerId peer, const std::string& reason) override;
  bool losingPackets(PeerId peer) const override;

 private:
  Outbox& enet_;
  Outbox* web_ = nullptr;
};

// WebTransport's sends and drops as an Outbox. A WebSocket is one ordered stream, so
// both channels go the same way.
class WebOutbox : public Outbox {
 public:
  explicit WebOutbox(WebTransport& web) : web_(web) {}
  void send(PeerId peer, const Bytes& bytes, Channel channel) override;
  void drop(PeerId peer, const std::string& reason) override;

 private:
  WebTransport& web_;
};

}  // namespace server
