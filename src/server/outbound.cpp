/*
 * Forks each send, drop and loss query on kWebPeerBit in the peer's id: clear goes to ENet, set to
 * the web path if there is one.
 */
#include "server/outbound.h"

#include "server/web_server.h"

namespace server {

void PeerRoutes::send(PeerId peer, const Bytes& bytes, Channel channel) {
  if (!(peer & kWebPeerBit)) enet_.send(peer, bytes, channel);
  else if (web_) web_->send(peer, bytes, channel);
}

void PeerRoutes::drop(PeerId peer, const std::string& reason) {
  if (!(peer & kWebPeerBit)) enet_.drop(peer, reason);
  else if (web_) web_->drop(peer, reason);
}

bool PeerRoutes::losingPackets(PeerId peer) const {
  if (!(peer & kWebPeerBit)) return enet_.losingPackets(peer);
  // With no web path the answer is false, and the null pointer is not followed.
  return web_ && web_->losingPackets(peer);
}

void WebOutbox::send(PeerId peer, const Bytes& bytes, Channel /*channel*/) { web_.send(peer, bytes); }
void WebOutbox::drop(PeerId peer, const std::string& reason) { web_.drop(peer, reason); }

}  // namespace server
