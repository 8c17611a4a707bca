#pragma once
// LocalService: the room service and its phones in one process, with no sockets. Every
// send is handled by the service at once and its answers wait in the receivers' links
// until they poll, so a test that runs several Worlds frame by frame sees the same
// messages in the same frames every time.
//
//   server::LocalService service;
//   engine::World a, b;
//   a.facility<engine::net::Network>().setLinkFactory(service.linkFactory());
//   b.facility<engine::net::Network>().setLinkFactory(service.linkFactory());
#include <memory>
#include <string>
#include <vector>

#include "netproto/link.h"
#include "server/room_service.h"

namespace server {

class LocalService {
 public:
  explicit LocalService(ServiceSettings settings = {});
  ~LocalService();

  // A new connection; the Connected event waits in it.
  std::unique_ptr<netproto::ClientLink> connect();
  netproto::LinkFactory linkFactory();

  RoomService& service();
  // The service's clock, moved by hand (inactive places expire on it).
  void advance(double seconds);
  double now() const;
  // Raw bytes from a peer, as if its link had sent them (fault injection).
  void inject(PeerId peer, const netproto::Bytes& bytes, netproto::Channel channel = netproto::Channel::Reliable);
  // Raw bytes to a peer, as if the service had sent them (fault injection).
  void deliver(PeerId peer, const netproto::Bytes& bytes, netproto::Channel channel = netproto::Channel::Reliable);
  PeerId lastPeer() const;
  // A link that dies as one whose packets stop would: the phone learns it timed out on
  // its next poll, the service that the peer is gone.
  void cut(PeerId peer);
  // While unreachable, a connect finds nobody (the phone sees its connect fail).
  void setReachable(bool reachable);
  // Connections from now on come in at the service's own port, as a Redirect sends a
  // phone (true), or at the door, where phones arrive (false, the default).
  void arriveAtOwnPort(bool own);
  // The service's log lines, in order.
  const std::vector<std::string>& log() const;

  struct Hub;

 private:
  std::shared_ptr<Hub> hub_;
};

}  // namespace server
