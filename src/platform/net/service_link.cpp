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
  if (isWebSocketHost(settings.host)) return makeBeastWebSocketLink(settings);
  return makeEnetLink(settings);
#endif
}

netproto::ConnectionSettings redirectedSettings(const netproto::ConnectionSettings& used, const std::string& host,
                                                std::uint16_t port) {
  netproto::ConnectionSettings next = used;
  next.port = port;
#ifdef __EMSCRIPTEN__
  // The page's own address (or the one it was told) is the host used.
  next.host = redirectedWebSocketUrl(webServiceUrl(used), host, port);
#else
  if (isWebSocketHost(used.host)) next.host = redirectedWebSocketUrl(used.host, host, port);
  else if (!host.empty()) next.host = host;
#endif
  return next;
}

}  // namespace engine::net
