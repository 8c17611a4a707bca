// The WebSocket session over plain TCP (http://, ws://): one of the units that instantiate
// Beast, each small enough to build beside the others.
#include "server/web_ws_session.h"

namespace server::web {

template class WsSession<beast::tcp_stream>;

template std::shared_ptr<Connection> startWsSession<beast::tcp_stream>(Context&, std::uint64_t, beast::tcp_stream&&, std::shared_ptr<void>,
                                                            http::request<http::string_body>&&, std::string);

}  // namespace server::web
