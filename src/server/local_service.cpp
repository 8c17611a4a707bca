/*
 * Runs a RoomService by direct calls in place of a network. Hub is the service's Outbox: what the
 * service sends to a peer lands in that peer's Inbox, which the hub's table shares with the
 * LocalLink that polls it, while a link's own sends call straight into the service. The Inbox's
 * closed flag marks the end of a connection for both sides: whoever sets it first reports the
 * disconnect, and later closes, drops and cuts return early. Time is a number in the hub that
 * moves only through advance.
 */
#include "server/local_service.h"

#include <unordered_map>

namespace server {

using netproto::LinkEvent;

namespace {
struct Inbox {
  std::vector<LinkEvent> events;
  bool closed = false;
};
}  // namespace

struct LocalService::Hub : Outbox {
  explicit Hub(ServiceSettings s) : service(std::move(s), *this, [this](const std::string& l) { lines.push_back(l); }) {}

  void send(PeerId peer, const Bytes& bytes, Channel channel) override {
    auto it = links.find(peer);
    if (it == links.end() || it->second->closed) return;
    it->second->events.push_back(LinkEvent{LinkEvent::Kind::Message, bytes, channel, {}});
  }
  void drop(PeerId peer, const std::string& reason) override {
    auto it = links.find(peer);
    if (it == links.end() || it->second->closed) return;
    // Marked before the service is told, so a send or drop for this peer made from inside
    // disconnected stops at the check above instead of coming round again.
    it->second->closed = true;
    it->second->events.push_back(LinkEvent{LinkEvent::Kind::Closed, {}, Channel::Reliable, reason});
    // The link's owner learns of it on its next poll; the service forgets the peer now.
    service.disconnected(peer, now);
  }

  std::unique_ptr<netproto::ClientLink> connect(const std::shared_ptr<Hub>& self);

  RoomService service;
  std::unordered_map<PeerId, std::shared_ptr<Inbox>> links;
  std::vector<std::string> lines;
  double now = 0;
  PeerId nextPeer = 1;
  bool reachable = true;
  bool atDoor = true;
};

namespace {
class LocalLink : public netproto::ClientLink {
 public:
  LocalLink(std::shared_ptr<LocalService::Hub> hub, PeerId id, std::shared_ptr<Inbox> inbox)
      : hub_(std::move(hub)), id_(id), inbox_(std::move(inbox)) {}
  // A link destroyed without a close still tells the service that its peer is gone; after a close,
  // drop or cut this does nothing.
  ~LocalLink() override { close(); }

  void send(std::span<const std::uint8_t> bytes, Channel channel) override {
    if (inbox_->closed) return;
    hub_->service.received(id_, bytes, channel, hub_->now);
  }
  void poll(std::vector<LinkEvent>& out) override {
    // closed is not looked at here, so a Closed event left by drop or cut still reaches the owner.
    for (auto& e : inbox_->events) out.push_back(std::move(e));
    inbox_->events.clear();
  }
  void close() override {
    if (inbox_->closed) return;
    // No Closed event is queued: the owner is the one closing.
    inbox_->closed = true;
    hub_->links.erase(id_);
    hub_->service.disconnected(id_, hub_->now);
  }

 private:
  // Keeps the hub, and the service inside it, alive for as long as a link exists, even past the
  // LocalService.
  std::shared_ptr<LocalService::Hub> hub_;
  PeerId id_;
  std::shared_ptr<Inbox> inbox_;
};

// A connect to a service that does not answer.
class DeadLink : public netproto::ClientLink {
 public:
  void send(std::span<const std::uint8_t>, Channel) override {}
  void poll(std::vector<LinkEvent>& out) override {
    if (told_) return;
    told_ = true;
    out.push_back(LinkEvent{LinkEvent::Kind::Closed, {}, Channel::Reliable, "nothing answered"});
  }
  // A close before the first poll counts as told, so no Closed event follows.
  void close() override { told_ = true; }

 private:
  bool told_ = false;
};
}  // namespace

LocalService::LocalService(ServiceSettings settings) : hub_(std::make_shared<Hub>(std::move(settings))) {}
LocalService::~LocalService() = default;

std::unique_ptr<netproto::ClientLink> LocalService::Hub::connect(const std::shared_ptr<Hub>& self) {
  if (!reachable) return std::make_unique<DeadLink>();
  PeerId id = nextPeer++;
  auto inbox = std::make_shared<Inbox>();
  inbox->events.push_back(LinkEvent{LinkEvent::Kind::Connected, {}, Channel::Reliable, {}});
  // The inbox is in the table, with Connected first in it, before the service hears of the peer,
  // so whatever the service sends from within connected queues up behind that event.
  links[id] = inbox;
  service.connected(id, now, {}, atDoor);
  return std::make_unique<LocalLink>(self, id, inbox);
}

std::unique_ptr<netproto::ClientLink> LocalService::connect() { return hub_->connect(hub_); }

netproto::LinkFactory LocalService::linkFactory() {
  // Weak: a phone that outlives the service gets no link rather than a dangling one.
  std::weak_ptr<Hub> weak = hub_;
  return [weak](const netproto::ConnectionSettings&) -> std::unique_ptr<netproto::ClientLink> {
    auto hub = weak.lock();
    return hub ? hub->connect(hub) : nullptr;
  };
}

RoomService& LocalService::service() { return hub_->service; }

void LocalService::advance(double seconds) {
  // The clock moves before the tick, so the service and anything it sends or drops there see the
  // new time.
  hub_->now += seconds;
  hub_->service.tick(hub_->now);
}

double LocalService::now() const { return hub_->now; }

void LocalService::inject(PeerId peer, const netproto::Bytes& bytes, netproto::Channel channel) {
  // The table of links is not consulted, so bytes under an unknown or closed id go to the service
  // as well.
  hub_->service.received(peer, bytes, channel, hub_->now);
}

void LocalService::deliver(PeerId peer, const netproto::Bytes& bytes, netproto::Channel channel) {
  hub_->send(peer, bytes, channel);
}

// Ids count up from 1: after three connects this is 3, before the first it is 0. A connect made
// while unreachable uses up no id.
PeerId LocalService::lastPeer() const { return hub_->nextPeer - 1; }

void LocalService::cut(PeerId peer) {
  auto it = hub_->links.find(peer);
  if (it == hub_->links.end() || it->second->closed) return;
  it->second->closed = true;
  it->second->events.push_back(LinkEvent{LinkEvent::Kind::Closed, {}, Channel::Reliable, "the connection timed out"});
  hub_->links.erase(it);
  hub_->service.disconnected(peer, hub_->now);
}

void LocalService::setReachable(bool reachable) { hub_->reachable = reachable; }
void LocalService::arriveAtOwnPort(bool own) { hub_->atDoor = !own; }

const std::vector<std::string>& LocalService::log() const { return hub_->lines; }

}  // namespace server
