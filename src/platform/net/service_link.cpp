/*
 * Picks the transport for a connection: the platform decides at compile time, the host's scheme at
 * run time.
 */
#include "net/service_link.h"

#include "net/ws_link.h"
#ifdef __EMSCRIPTEN__
#include "net/web_socket_link.h"
#else
#include "net/enet_link.h"
#endif

namespace engine::net {

std::unique_ptr<netproto::ClientLink> makeServiceLink(const netproto::ConnectionSettings& settings) {
#ifdef __EMSCRIPTEN__
  // No UDP in a browser.
  return makeWebSocketLink(settings);
#else
  // Null when the rest of the address does not parse.
  if (isWebSocketHost(settings.host)) return makeBeastWebSocketLink(settings);
  return makeEnetLink(settings);
#endif
}

}  // namespace engine::net
