#pragma once
// An HTTP connection of the web port: files from the site's folder, or the upgrade that
// makes it a WebSocket peer; over plain TCP or TLS. (The service's figures are on a door
// of their own: web_metrics.h.)
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <optional>
#include <type_traits>

#include "server/address_key.h"
#include "server/web_context.h"

namespace server::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// A peer that went away: closed, reset, or a TLS peer that left without its close_notify
// (phones do, as their tab or app goes). Not a fault to count. A reset that reaches a
// connection with a write waiting and a read waiting is told to the write (the reactor
// runs writes first), and the read then finds the socket not connected; a link that
// timed out or was aborted under it is as gone.
inline bool isGone(const beast::error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
         ec == asio::error::broken_pipe || ec == asio::error::bad_descriptor || ec == http::error::end_of_stream ||
         ec == asio::ssl::error::stream_truncated || ec == asio::error::not_connected ||
         ec == asio::error::connection_aborted || ec == asio::error::timed_out;
}

// Makes the stream of an upgraded connection a WebSocket peer and answers its upgrade
// request. Defined with the WebSocket session (web_ws_plain.cpp, web_ws_tls.cpp), so
// the HTTP and the WebSocket sessions build in units of their own.
// address: the client's, as the service is to count it (the forwarded one behind a
// trusted proxy).
template <class Stream>
std::shared_ptr<Connection> startWsSession(Context& ctx, std::uint64_t key, Stream&& stream, std::shared_ptr<void> keep,
                                           http::request<http::string_body>&& req, std::string address);
template <class Stream>
inline constexpr bool kIsTls = std::is_same_v<Stream, TlsStream>;

// Set on every response: the page is cross-origin isolated (a page with threads needs it,
// one without does not mind) and nothing is sniffed into another type.
template <class Response>
void commonHeaders(Response& res) {
  res.set(http::field::server, "room-server");
  res.set("Cross-Origin-Opener-Policy", "same-origin");
  res.set("Cross-Origin-Embedder-Policy", "require-corp");
  res.set("X-Content-Type-Options", "nosniff");
}

template <class Stream>
class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession<Stream>> {
 public:
  // keep: what the stream needs alive as long as it lives (the TLS context it was made with).
  HttpSession(Context& ctx, std::uint64_t key, Stream&& stream, std::shared_ptr<void> keep = {})
      : ctx_(ctx), key_(key), keep_(std::move(keep)), stream_(std::move(stream)) {}

  void start() {
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).socket().set_option(tcp::no_delay(true), ignored);
    auto remote = beast::get_lowest_layer(stream_).socket().remote_endpoint(ignored);
    if (!ignored) remote_ = remote.address().to_string();
    client_ = remote_;
    // One deadline from the accept to the end of the first request, whatever comes in
    // between (the TLS handshake, a header a byte at a time): a connection that never
    // finishes a request holds its place no longer than this.
    beast::get_lowest_layer(stream_).expires_after(span(ctx_.settings.handshakeSeconds));
    if constexpr (kIsTls<Stream>) {
      stream_.async_handshake(asio::ssl::stream_base::server,
                              beast::bind_front_handler(&HttpSession::onHandshake, this->shared_from_this()));
    } else {
      read();
    }
  }
  void stop() override {
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).socket().close(ignored);
  }

 private:
  void onHandshake(beast::error_code ec) {
    if (ec) {
      if (ec == beast::error::timeout) {
        ++ctx_.stats.handshakeTimeouts;
        ctx_.log("web connection dropped: the TLS handshake did not finish within the handshake time");
      } else if (!isGone(ec)) {
        ++ctx_.stats.badRequests;
        ctx_.log("web connection dropped: a failed TLS handshake (" + ec.message() + ")");
      }
      finish();
      return;
    }
    read();
  }

  void read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(ctx_.settings.maxRequestBytes));
    parser_->body_limit(ctx_.settings.maxRequestBytes);
    if (served_ > 0) beast::get_lowest_layer(stream_).expires_after(span(ctx_.settings.handshakeSeconds));
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::onRead, this->shared_from_this()));
  }

  void onRead(beast::error_code ec, std::size_t) {
    if (ec) {
      if (ec == beast::error::timeout) {
        // A connection that never finished a request (or an upgrade) is the slow-handshake
        // attack; one that went quiet after its requests is an idle keep-alive.
        if (served_ == 0 || buffer_.size() > 0) {
          ++ctx_.stats.handshakeTimeouts;
          ctx_.log("web connection dropped: no complete request within the handshake time");
        }
      } else if (isGone(ec)) {
        // Gone.
      } else {
        if (ec == http::error::header_limit || ec == http::error::body_limit || ec == http::error::buffer_overflow)
          ++ctx_.stats.oversized;
        else ++ctx_.stats.badRequests;
        ctx_.log("web connection dropped: a bad request (" + ec.message() + ")");
        replyAndClose(http::status::bad_request);
        return;
      }
      finish();
      return;
    }
    auto req = parser_->release();
    ++ctx_.stats.httpRequests;
    if (!admit(req)) return;
    if (websocket::is_upgrade(req)) {
      std::string target(req.target());
      if (target.substr(0, target.find('?')) != "/ws") {
        ++ctx_.stats.httpNotFound;
        respond(req, http::status::not_found, "no WebSocket here\n");
        return;
      }
      // The socket moves on to the WebSocket peer; this connection's place with it.
      moved_ = true;
      ctx_.connections[key_].conn =
          startWsSession(ctx_, key_, std::move(stream_), std::move(keep_), std::move(req), client_);
      return;
    }
    serve(req);
  }

  // Behind a trusted proxy the client is the one its X-Forwarded-For names, and each
  // request may be another's (the proxy keeps its connections for many): the connection
  // is counted under that client from now on, and refused when it has its share.
  bool admit(const http::request<http::string_body>& req) {
    if (ctx_.settings.trustedProxies.empty()) return true;
    std::string header;
    bool present = false;
    for (auto [it, end] = req.equal_range("X-Forwarded-For"); it != end; ++it) {
      if (present) header += ',';
      header.append(it->value().data(), it->value().size());
      present = true;
    }
    auto who = forwardedClient(ctx_.settings.trustedProxies, remote_, present ? &header : nullptr);
    if (who.status == ForwardedFor::Status::Direct) return true;  // counted at the accept
    if (who.status == ForwardedFor::Status::Missing) ++ctx_.stats.forwardedMissing;
    if (who.status == ForwardedFor::Status::Malformed) ++ctx_.stats.forwardedMalformed;
    client_ = who.address;
    if (ctx_.rekey(key_, addressKey(client_))) return true;
    ++ctx_.stats.refusedAddress;
    replyAndClose(http::status::service_unavailable);
    return false;
  }

  void serve(const http::request<http::string_body>& req) {
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      ++ctx_.stats.httpRefused;
      respond(req, http::status::method_not_allowed, "only GET and HEAD\n");
      return;
    }
    WebFileRequest fr{std::string(req.target()), std::string(req[http::field::accept_encoding]),
                      std::string(req[http::field::if_none_match])};
    WebFileReply file = ctx_.files.reply(fr);
    http::file_body::value_type body;
    if (file.status == 200) {
      beast::error_code ec;
      body.open(file.path.c_str(), beast::file_mode::scan, ec);
      if (ec) file = WebFileReply{};
    }
    if (file.status == 404) {
      ++ctx_.stats.httpNotFound;
      respond(req, http::status::not_found, "not found\n");
      return;
    }
    auto headers = [&](auto& res) {
      commonHeaders(res);
      res.set(http::field::content_type, file.contentType);
      res.set(http::field::cache_control, file.cacheControl);
      res.set(http::field::etag, file.etag);
      if (file.varies) res.set(http::field::vary, "Accept-Encoding");
      if (file.gzip) res.set(http::field::content_encoding, "gzip");
      res.keep_alive(req.keep_alive());
    };
    if (file.status == 304) {
      ++ctx_.stats.httpNotModified;
      auto res = std::make_shared<http::response<http::empty_body>>(http::status::not_modified, req.version());
      headers(*res);
      write(res);
      return;
    }
    ++ctx_.stats.httpServed;
    if (req.method() == http::verb::head) {
      auto res = std::make_shared<http::response<http::empty_body>>(http::status::ok, req.version());
      headers(*res);
      res->content_length(file.size);
      write(res);
      return;
    }
    auto size = body.size();
    auto res = std::make_shared<http::response<http::file_body>>(std::piecewise_construct, std::make_tuple(std::move(body)),
                                                                std::make_tuple(http::status::ok, req.version()));
    headers(*res);
    res->content_length(size);
    write(res);
  }

  void respond(const http::request<http::string_body>& req, http::status status, const std::string& text,
               const char* type = "text/plain; charset=utf-8") {
    auto res = std::make_shared<http::response<http::string_body>>(status, req.version());
    commonHeaders(*res);
    res->set(http::field::content_type, type);
    res->set(http::field::cache_control, "no-cache");
    res->keep_alive(req.keep_alive());
    res->body() = text;
    res->prepare_payload();
    write(res);
  }

  void replyAndClose(http::status status) {
    auto res = std::make_shared<http::response<http::string_body>>(status, 11);
    commonHeaders(*res);
    res->set(http::field::content_type, "text/plain; charset=utf-8");
    res->keep_alive(false);
    res->body() = std::string(http::obsolete_reason(status)) + "\n";
    res->prepare_payload();
    write(res);
  }

  template <class Response>
  void write(std::shared_ptr<Response> res) {
    // A reader too slow for this is not one a phone's browser is.
    beast::get_lowest_layer(stream_).expires_after(span(std::max(ctx_.settings.handshakeSeconds, 30.0)));
    http::async_write(stream_, *res, [self = this->shared_from_this(), res](beast::error_code ec, std::size_t) {
      ++self->served_;
      if (ec || res->need_eof()) {
        beast::error_code ignored;
        beast::get_lowest_layer(self->stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
        self->finish();
        return;
      }
      self->read();
    });
  }

  void finish() {
    if (moved_ || done_) return;
    done_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).socket().close(ignored);
    ctx_.forget(key_);
  }

  Context& ctx_;
  std::uint64_t key_;
  std::shared_ptr<void> keep_;  // before the stream: it outlives it
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::size_t served_ = 0;
  std::string remote_, client_;  // the peer's address; the client's, once a request has named it
  bool moved_ = false, done_ = false;
};

}  // namespace server::web
