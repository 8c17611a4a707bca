#pragma once
// The WebSocket link of a desktop client (Boost.Beast): the same bytes the browser build
// sends, so a desktop phone or a test can sit in a room beside browser phones. Chosen by
// a host of the form "ws://HOST[:PORT][/PATH]" in the connection settings (the port
// defaults to the settings' port, the path to "/ws").
#include <memory>
#include <optional>
#include <string>

#include "net/address.h"
#include "netproto/link.h"

namespace engine::net {

struct WebSocketAddress {
  std::string host;  // an IPv6 literal in brackets
  std::uint16_t port = 0;
  std::string path = "/ws";
};

// The address in settings.host ("ws://..."), nullopt when it is not one this build can
// reach (not ws://, a bad port).
std::optional<WebSocketAddress> parseWebSocketHost(const netproto::ConnectionSettings& settings);


#ifndef __EMSCRIPTEN__
// nullptr when the host is not a ws:// address; the connect completes (or fails) later,
// reported by poll().
std::unique_ptr<netproto::ClientLink> makeBeastWebSocketLink(const netproto::ConnectionSettings& settings);
#endif

}  // namespace engine::net
