#pragma once
// What the fuzz targets share: a world that never reaches a room service (no sockets, no
// service started in the process; a connect simply fails).
#include <memory>
#include <vector>

#include "engine.h"
#include "net/network.h"

namespace fuzz_support {

class NoServiceLink : public netproto::ClientLink {
 public:
  void send(std::span<const std::uint8_t>, netproto::Channel) override {}
  void poll(std::vector<netproto::LinkEvent>& out) override {
    if (closed_) return;
    closed_ = true;
    netproto::LinkEvent e;
    e.kind = netproto::LinkEvent::Kind::Closed;
    e.reason = "no room service while fuzzing";
    out.push_back(std::move(e));
  }
  void close() override { closed_ = true; }

 private:
  bool closed_ = false;
};

inline void noService(engine::World& world) {
  engine::net::Network::of(world).setLinkFactory(
      [](const netproto::ConnectionSettings&) { return std::make_unique<NoServiceLink>(); });
}

}  // namespace fuzz_support
