#pragma once
// The link a connect makes when nobody handed in another: in the browser, emscripten's
// WebSocket; on the desktop, WebSocket for a "ws://" host and ENet for any other.
#include <memory>

#include "netproto/link.h"

namespace engine::net {

std::unique_ptr<netproto::ClientLink> makeServiceLink(const netproto::ConnectionSettings& settings);

// The settings of a link to the server a redirect names, from those of the link that got
// it: the same kind of link (ENet, or WebSocket with its scheme) to host (empty: the
// host used) and port.
netproto::ConnectionSettings redirectedSettings(const netproto::ConnectionSettings& used, const std::string& host,
                                                std::uint16_t port);

}  // namespace engine::net
