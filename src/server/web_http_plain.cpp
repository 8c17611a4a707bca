// The HTTP session over plain TCP (http://, ws://): one of the units that instantiate
// Beast, each small enough to build beside the others.
#include "server/web_http_session.h"

namespace server::web {

template class HttpSession<beast::tcp_stream>;

std::shared_ptr<Connection> startPlainSession(Context& ctx, std::uint64_t key, tcp::socket&& socket) {
  auto session = std::make_shared<HttpSession<beast::tcp_stream>>(ctx, key, beast::tcp_stream(std::move(socket)));
  session->start();
  return session;
}

}  // namespace server::web
