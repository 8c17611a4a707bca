#include "net/enet_link.h"

#include <enet/enet.h>

#include <mutex>

#include "net/address.h"

namespace engine::net {
namespace {

using netproto::Channel;
using netproto::LinkEvent;

class EnetLink : public netproto::ClientLink {
 public:
  EnetLink(ENetHost* host, ENetPeer* peer) : host_(host), peer_(peer) {}
  ~EnetLink() override { close(); }

  void send(std::span<const std::uint8_t> bytes, Channel channel) override {
    if (!peer_) return;
    enet_uint32 flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (enet_peer_send(peer_, static_cast<enet_uint8>(channel), p) != 0) enet_packet_destroy(p);
  }
  void flush() override {
    if (host_) enet_host_flush(host_);
  }
  void poll(std::vector<LinkEvent>& out) override {
    if (!host_ || !peer_) return;
    ENetEvent ev;
    while (host_ && enet_host_service(host_, &ev, 0) > 0) {
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: out.push_back(LinkEvent{LinkEvent::Kind::Connected, {}, Channel::Reliable, {}}); break;
        case ENET_EVENT_TYPE_RECEIVE:
          out.push_back(LinkEvent{LinkEvent::Kind::Message,
                                  std::vector<std::uint8_t>(ev.packet->data, ev.packet->data + ev.packet->dataLength),
                                  ev.channelID == 0 ? Channel::Reliable : Channel::Sequenced,
                                  {}});
          enet_packet_destroy(ev.packet);
          break;
        case ENET_EVENT_TYPE_DISCONNECT:
          out.push_back(LinkEvent{LinkEvent::Kind::Closed, {}, Channel::Reliable, "the connection ended"});
          peer_ = nullptr;
          release();
          return;
        default: break;
      }
    }
  }
  bool noticesSilence() const override { return true; }
  void close() override {
    if (peer_) {
      // The goodbye goes once what is queued (a leave, say) has arrived: a disconnect that
      // overtakes it makes the service drop it unread. Bounded, so that closing never
      // hangs on a dead link.
      enet_peer_disconnect_later(peer_, 0);
      ENetEvent ev;
      bool gone = false;
      for (int i = 0; i < 20 && !gone; ++i)
        while (!gone && enet_host_service(host_, &ev, 10) > 0) {
          if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
          if (ev.type == ENET_EVENT_TYPE_DISCONNECT) gone = true;
        }
      if (!gone) enet_peer_reset(peer_);
      peer_ = nullptr;
    }
    release();
  }

 private:
  void release() {
    if (host_) {
      enet_host_flush(host_);
      enet_host_destroy(host_);
      host_ = nullptr;
    }
  }
  ENetHost* host_;
  ENetPeer* peer_;
};

}  // namespace

std::unique_ptr<netproto::ClientLink> makeEnetLink(const netproto::ConnectionSettings& settings) {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = enet_initialize() == 0; });
  if (!ok) return nullptr;
  ENetAddress address{};
  // ENet speaks IPv4: an IPv6 literal fails here, as any host that does not resolve.
  if (enet_address_set_host(&address, unbracketed(settings.host).c_str()) != 0) return nullptr;
  address.port = settings.port;
  ENetHost* host = enet_host_create(nullptr, 1, netproto::kChannelCount, 0, 0);
  if (!host) return nullptr;
  ENetPeer* peer = enet_host_connect(host, &address, netproto::kChannelCount, 0);
  if (!peer) {
    enet_host_destroy(host);
    return nullptr;
  }
  // A dead service is noticed within ten seconds, not the half minute of ENet's default;
  // a phone that stalls for a few seconds (a loaded machine) still keeps its place.
  enet_peer_timeout(peer, 0, 5000, 10000);
  return std::make_unique<EnetLink>(host, peer);
}

}  // namespace engine::net
