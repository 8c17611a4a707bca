#pragma once
// The WebSocket link of a desktop client (Boost.Beast): the same bytes the browser build
// sends, so a desktop phone or a test can sit in a room beside browser phones. Chosen by
// a host of the form "ws://HOST[:PORT][/PATH]" or "wss://..." in the connection settings
// (the port defaults to the settings' port, the path to "/ws").
//
// wss:// checks the service's certificate as a browser does: a chain to an authority the
// system trusts (or one in the settings' tlsCaFile, beside them), issued for HOST (its
// name, or its IP address for an address). There is no way to turn that off: a link that
// cannot verify its service does not connect.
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
  bool secure = false;  // wss://
};

// The address in settings.host ("ws://..." or "wss://..."), nullopt when it is not one
// this build can reach (another scheme, a bad port).
std::optional<WebSocketAddress> parseWebSocketHost(const netproto::ConnectionSettings& settings);


#ifndef __EMSCRIPTEN__
// nullptr when the host is not a ws:// or wss:// address; the connect completes (or
// fails, a certificate that does not verify included) later, reported by poll().
std::unique_ptr<netproto::ClientLink> makeBeastWebSocketLink(const netproto::ConnectionSettings& settings);
#endif

}  // namespace engine::net
