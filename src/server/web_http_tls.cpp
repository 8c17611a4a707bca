// The HTTP session over TLS (https://, wss://): one of the units that instantiate
// Beast, each small enough to build beside the others.
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "server/web_http_session.h"

namespace server::web {

template class HttpSession<TlsStream>;

std::shared_ptr<Connection> startTlsSession(Context& ctx, std::uint64_t key, tcp::socket&& socket,
                                            std::shared_ptr<asio::ssl::context> tls) {
  auto& context = *tls;
  auto session = std::make_shared<HttpSession<TlsStream>>(ctx, key, TlsStream(beast::tcp_stream(std::move(socket)), context),
                                                          std::move(tls));
  session->start();
  return session;
}

}  // namespace server::web
