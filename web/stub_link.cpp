// STAND-IN, to be replaced by the WebSocket link: the browser build has no ENet, so until
// then the network facility finds no service here and reports the connection failed.
#include "net/enet_link.h"

namespace engine::net {

std::unique_ptr<netproto::ClientLink> makeEnetLink(const netproto::ConnectionSettings&) { return nullptr; }

}  // namespace engine::net
