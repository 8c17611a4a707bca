#pragma once
// The WebSocket link of a desktop client (Boost.Beast): the same bytes the browser build
// sends, so a desktop phone or a test can sit in a room beside browser phones. Chosen by
// a host of the form "ws://HOST[:PORT][/PATH]" in the connection settings (the port
// defaults to the settings' port, the path to "/ws").
#include <memory>
#include <optional>
#include <string>

#include "netproto/link.h"

namespace engine::net {

struct WebSocketAddress {
  std::string host;
  std::uint16_t port = 0;
  std::string path = "/ws";
};

// True for a host that names a WebSocket service ("ws://" or "wss://").
bool isWebSocketHost(const std::string& host);
// The address in settings.host ("ws://..."), nullopt when it is not one this build can
// reach (not ws://, a bad port).
std::optional<WebSocketAddress> parseWebSocketHost(const netproto::ConnectionSettings& settings);

// The address a redirect to host:port leads to from a WebSocket url: the same scheme,
// the named host (empty: the url's own), the port and "/ws".
std::string redirectedWebSocketUrl(const std::string& url, const std::string& host, std::uint16_t port);

#ifndef __EMSCRIPTEN__
// nullptr when the host is not a ws:// address; the connect completes (or fails) later,
// reported by poll().
std::unique_ptr<netproto::ClientLink> makeBeastWebSocketLink(const netproto::ConnectionSettings& settings);
#endif

}  // namespace engine::net
