#pragma once
// The browser's link to the room service: a WebSocket through emscripten, one binary
// message per protocol message. The page finds the service where it was loaded from
// (ws(s)://<the page's host>/ws) unless the settings' host is a ws(s):// one (a
// redirect's server) or the page's address names another with ?service=HOST[:PORT] or
// ?service=ws(s)://... (net/address.h, browserServiceUrl).
#ifdef __EMSCRIPTEN__
#include <memory>
#include <string>

#include "netproto/link.h"

namespace engine::net {

// The address a connect from this page goes to.
std::string webServiceUrl(const netproto::ConnectionSettings& settings);
// nullptr when the browser has no WebSocket; the connect completes (or fails) later,
// reported by poll().
std::unique_ptr<netproto::ClientLink> makeWebSocketLink(const netproto::ConnectionSettings& settings);

}  // namespace engine::net
#endif
