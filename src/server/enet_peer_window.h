#pragma once
// PeerWindow: how many of an ENet host's peer slots the host walks, and the one place
// that reaches into ENet's host to say so.
//
// ENet walks every peer slot of its host on every service call, used or not: 4,000
// slots cost more than the traffic of a few hundred players. ENet has no setting for
// this; the only way is to lower host->peerCount, which its header says not to modify.
// That is safe as done here: ENet gives a new connection the first free slot within
// peerCount (so the used ones gather low and the window only ever drops empty slots),
// it keeps no copy of peerCount between calls, and the full count is put back before
// the host is destroyed (enet_host_destroy resets the slots up to peerCount).
//
// The window doubles while it fills, at once when a connect finds it full (so that a
// crowd connecting together is taken in at ENet's own pace), and halves while its top
// half stays empty.
#include <cstddef>
#include <cstdint>

struct _ENetHost;

namespace server {

class PeerWindow {
 public:
  static constexpr std::size_t kMinimum = 64;

  // Takes the host's slots as its capacity and starts small.
  void attach(_ENetHost* host);
  // The full count back; call before the host is destroyed.
  void release();
  // Now and then: grows when three quarters are used, shrinks when the top half is empty.
  void fit();
  // Before ENet reads a datagram: one that asks to connect finds a free slot.
  void beforeDatagram(const std::uint8_t* data, std::size_t length);

  std::size_t size() const;
  std::size_t capacity() const { return capacity_; }

 private:
  _ENetHost* host_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace server
