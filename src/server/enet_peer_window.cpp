/*
 * Varies host->peerCount between a small window and the host's full slot count. attach remembers
 * the full count and lowers the window, fit and beforeDatagram resize it while the host runs, and
 * release restores it. A null host_ means detached, and the resizing calls then do nothing.
 */
#include "server/enet_peer_window.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstring>

namespace server {
namespace {

// A datagram from a peer without a slot yet whose first command is a connect.
bool asksToConnect(const std::uint8_t* data, std::size_t length) {
  if (length < sizeof(enet_uint16)) return false;
  enet_uint16 word;
  std::memcpy(&word, data, sizeof word);
  enet_uint16 header = ENET_NET_TO_HOST_16(word);
  if (header & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return false;
  enet_uint16 peerId = header & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  // A sender that has no slot yet uses the maximum peer ID, so any other ID belongs to an existing
  // connection.
  if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) return false;
  // The optional sent time lengthens the header from 2 to 4 bytes, which moves the first command.
  std::size_t at = (header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : sizeof(enet_uint16);
  return at < length && (data[at] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_CONNECT;
}

}  // namespace

void PeerWindow::attach(ENetHost* host) {
  host_ = host;
  capacity_ = host->peerCount;
  // A host with fewer than 64 slots keeps them all in the window.
  host->peerCount = std::min(capacity_, kMinimum);
}

void PeerWindow::release() {
  if (host_) host_->peerCount = capacity_;
  host_ = nullptr;
}

std::size_t PeerWindow::size() const { return host_ ? host_->peerCount : 0; }

void PeerWindow::fit() {
  if (!host_) return;
  std::size_t window = host_->peerCount, used = 0;
  bool topFree = true;
  for (std::size_t i = 0; i < window; ++i)
    if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) {
      ++used;
      if (i >= window / 2) topFree = false;
    }
  // At a window of 64, 48 used slots double it to 128. Halving 128 needs fewer than 32 used, all
  // in the lower half, so the resulting 64 is under half full and does not grow straight back.
  if (4 * used >= 3 * window && window < capacity_) window = std::min(capacity_, 2 * window);
  else if (topFree && 4 * used < window && window / 2 >= kMinimum) window /= 2;
  host_->peerCount = window;
}

void PeerWindow::beforeDatagram(const std::uint8_t* data, std::size_t length) {
  if (!host_ || host_->peerCount >= capacity_ || !asksToConnect(data, length)) return;
  // ENet looks for the first free slot itself, walking the window; so does this, only
  // when a connect comes.
  for (std::size_t i = 0; i < host_->peerCount; ++i)
    if (host_->peers[i].state == ENET_PEER_STATE_DISCONNECTED) return;
  // Every slot in the window is taken, so it grows now rather than at the next fit.
  host_->peerCount = std::min(capacity_, 2 * host_->peerCount);
}

}  // namespace server
