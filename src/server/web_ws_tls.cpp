// The WebSocket session over TLS (https://, wss://): one of the units that instantiate
// Beast, each small enough to build beside the others.
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "server/web_ws_session.h"

namespace server::web {

template class WsSession<TlsStream>;

template std::shared_ptr<Connection> startWsSession<TlsStream>(Context&, std::uint64_t, TlsStream&&, std::shared_ptr<void>,
                                                            http::request<http::string_body>&&, std::string);

}  // namespace server::web
