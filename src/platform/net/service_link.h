#pragma once
// The link a connect makes when nobody handed in another: in the browser, emscripten's
// WebSocket; on the desktop, WebSocket for a "ws://" host and ENet for any other.
#include <memory>

#include "net/address.h"
#include "netproto/link.h"

namespace engine::net {

std::unique_ptr<netproto::ClientLink> makeServiceLink(const netproto::ConnectionSettings& settings);

}  // namespace engine::net
