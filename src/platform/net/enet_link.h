#pragma once
// The ENet link of a client: one peer, two channels, polled by the frame.
#include <memory>

#include "netproto/link.h"

namespace engine::net {

// nullptr when ENet cannot start or the host is not an address; the connect itself
// completes (or fails) later, reported by poll().
std::unique_ptr<netproto::ClientLink> makeEnetLink(const netproto::ConnectionSettings& settings);

}  // namespace engine::net
