#include "server/web_server.h"

#include "server/metrics_format.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <unordered_map>

namespace server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;

namespace {

std::chrono::steady_clock::duration span(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool inside(const fs::path& root, const fs::path& p) {
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return r == root.end();
}

bool endsWith(const std::string& s, const char* tail) {
  std::size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

std::string resolveWebPath(const std::string& root, const std::string& target) {
  if (root.empty()) return {};
  std::string t = target.substr(0, target.find_first_of("?#"));
  if (t.empty() || t[0] != '/') return {};
  std::string decoded;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '%') {
      int hi = i + 2 < t.size() ? hexValue(t[i + 1]) : -1, lo = i + 2 < t.size() ? hexValue(t[i + 2]) : -1;
      if (hi < 0 || lo < 0) return {};
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0' || c == '\\') return {};
    decoded += c;
  }
  std::error_code ec;
  fs::path base = fs::canonical(root, ec);
  if (ec) return {};
  fs::path p = base;
  std::size_t start = 1;
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    std::string seg = decoded.substr(start, end - start);
    // No parent steps, and no hidden files (".git", ".env"): nothing the site means to show.
    if (!seg.empty() && seg[0] == '.') return {};
    if (!seg.empty()) p /= seg;
    start = end + 1;
  }
  if (fs::is_directory(p, ec)) p /= "index.html";
  fs::path real = fs::canonical(p, ec);
  if (ec || !fs::is_regular_file(real, ec) || !inside(base, real)) return {};
  return real.string();
}

const char* webContentType(const std::string& path) {
  struct Type {
    const char* ext;
    const char* type;
  };
  static const Type types[] = {
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"}, {".data", "application/octet-stream"},
      {".json", "application/json"}, {".css", "text/css; charset=utf-8"},
      {".png", "image/png"}, {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"}, {".wav", "audio/wav"}, {".ogg", "audio/ogg"},
      {".webmanifest", "application/manifest+json"}, {".map", "application/json"},
  };
  for (const auto& t : types)
    if (endsWith(path, t.ext)) return t.type;
  return "application/octet-stream";
}

// ---- connections ----

struct WebTransport::Impl {
  Impl(WebSettings s, RoomService& svc, std::function<double()> c, std::function<void(const std::string&)> l)
      : settings(std::move(s)), service(svc), clock(std::move(c)), logFn(std::move(l)), acceptor(ioc) {}

  struct Connection {
    virtual ~Connection() = default;
    virtual void stop() = 0;  // ends at once, its handlers finish it
  };
  class HttpSession;
  class WsSession;

  void log(const std::string& line) {
    if (logFn) logFn(line);
  }
  void accept();
  void forget(std::uint64_t key) {
    connections.erase(key);
    stats.connections = connections.size();
  }

  WebSettings settings;
  RoomService& service;
  std::function<double()> clock;
  std::function<void(const std::string&)> logFn;
  asio::io_context ioc;
  tcp::acceptor acceptor;
  std::optional<asio::posix::stream_descriptor> watch;
  int watchedFd = -1;
  bool watchPending = false;
  std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> connections;
  std::unordered_map<PeerId, std::weak_ptr<WsSession>> peers;
  std::uint64_t nextKey = 1;
  PeerId nextPeer = 1;
  WebStats stats;
  bool stopping = false;
};

// A WebSocket peer of the service: from the upgrade on, binary messages both ways.
class WebTransport::Impl::WsSession : public Connection, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(Impl& impl, std::uint64_t key, beast::tcp_stream&& stream) : impl_(impl), key_(key), ws_(std::move(stream)) {}

  void start(http::request<http::string_body> req) {
    // The WebSocket stream keeps its own time from here: the handshake, then pings.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = span(impl_.settings.handshakeSeconds);
    t.idle_timeout = span(impl_.settings.idleSeconds);
    t.keep_alive_pings = true;
    ws_.set_option(t);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "room-server"); }));
    ws_.read_message_max(impl_.service.settings().maxMessageBytes);
    ws_.binary(true);
    ws_.async_accept(req, beast::bind_front_handler(&WsSession::onAccept, shared_from_this()));
  }

  void send(const Bytes& bytes) {
    if (closing_ || done_) return;
    queuedBytes_ += bytes.size();
    if (queuedBytes_ > impl_.settings.maxQueuedBytes) {
      // A peer that does not read what it is sent would hold the service's memory.
      ++impl_.stats.tooSlow;
      cut("it reads too slowly");
      return;
    }
    queue_.push_back(bytes);
    if (!writing_) write();
  }
  // After what was queued has gone out.
  void drop() {
    closing_ = true;
    if (!writing_) close(websocket::close_code::normal);
  }
  void stop() override { cut("the service stops"); }

 private:
  void onAccept(beast::error_code ec) {
    if (ec) {
      if (ec == beast::error::timeout) ++impl_.stats.handshakeTimeouts;
      else ++impl_.stats.badRequests;
      impl_.log("web connection: the WebSocket handshake failed: " + ec.message());
      finish();
      return;
    }
    id_ = kWebPeerBit | impl_.nextPeer++;
    if (impl_.nextPeer >= kWebPeerBit) impl_.nextPeer = 1;
    ++impl_.stats.wsAccepted;
    impl_.peers[id_] = weak_from_this();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
    // The address, without the port, so the service's per-address limit counts browser
    // phones with the ENet ones.
    auto remote = beast::get_lowest_layer(ws_).socket().remote_endpoint(ignored);
    impl_.service.connected(id_, impl_.clock(), ignored ? std::string() : remote.address().to_string());
    read();
  }

  void read() { ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::onRead, shared_from_this())); }

  void onRead(beast::error_code ec, std::size_t) {
    if (ec) {
      // Once this side has begun the close, how the peer ends it is no new fault.
      if (closing_) {
        finish();
        return;
      }
      if (ec == websocket::error::message_too_big || ec == websocket::error::buffer_overflow) {
        ++impl_.stats.oversized;
        dropped("a message over " + std::to_string(impl_.service.settings().maxMessageBytes) + " bytes");
      } else if (ec == beast::error::timeout) {
        ++impl_.stats.idleTimeouts;
        dropped("silent too long");
      } else if (ec != websocket::error::closed && ec != asio::error::eof && ec != asio::error::connection_reset &&
                 ec != asio::error::operation_aborted && ec != asio::error::broken_pipe &&
                 ec != asio::error::bad_descriptor) {
        // Anything but a close by the peer, by a drop or as the service stops.
        ++impl_.stats.protocolErrors;
        dropped("broke the WebSocket protocol (" + ec.message() + ")");
      }
      finish();
      return;
    }
    if (!ws_.got_binary()) {
      // The protocol is binary; a text frame is not a message of ours.
      ++impl_.stats.textFrames;
      dropped("a text frame");
      buffer_.consume(buffer_.size());
      closing_ = true;
      closeCode_ = websocket::close_code::policy_error;
      if (!writing_) close(closeCode_);
      read();  // the close handshake finishes through the read
      return;
    }
    if (!closing_) {
      auto data = buffer_.cdata();
      impl_.service.received(id_, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), data.size()),
                             Channel::Reliable, impl_.clock());
    }
    buffer_.consume(buffer_.size());
    read();
  }

  void write() {
    writing_ = true;
    ws_.async_write(asio::buffer(queue_.front()), beast::bind_front_handler(&WsSession::onWrite, shared_from_this()));
  }
  void onWrite(beast::error_code ec, std::size_t) {
    writing_ = false;
    if (ec) {
      cut(ec.message());
      return;
    }
    queuedBytes_ -= queue_.front().size();
    queue_.pop_front();
    if (!queue_.empty()) write();
    else if (closing_) close(closeCode_);
  }

  void close(websocket::close_code code) {
    if (closeSent_ || done_) return;
    closeSent_ = true;
    ws_.async_close(code, [self = shared_from_this()](beast::error_code) {
      // The read that is pending sees the close through; a peer that never answers is cut.
      self->cut("closed");
    });
  }

  // Counted once, as the service counts an ENet peer that it drops.
  void dropped(const std::string& why) {
    if (countedDrop_) return;
    countedDrop_ = true;
    ++impl_.stats.wsDropped;
    impl_.log("web peer " + std::to_string(id_ & ~kWebPeerBit) + " dropped: " + why);
  }

  void cut(const std::string&) {
    beast::error_code ignored;
    auto& sock = beast::get_lowest_layer(ws_).socket();
    if (sock.is_open()) {
      sock.shutdown(tcp::socket::shutdown_both, ignored);
      sock.close(ignored);
    }
  }

  // The connection is over: the service hears of it once.
  void finish() {
    if (done_) return;
    done_ = true;
    cut("finished");
    if (id_ != 0) {
      impl_.peers.erase(id_);
      impl_.service.disconnected(id_, impl_.clock());
    }
    impl_.forget(key_);
  }

  Impl& impl_;
  std::uint64_t key_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<Bytes> queue_;
  std::size_t queuedBytes_ = 0;
  PeerId id_ = 0;
  bool writing_ = false, closing_ = false, closeSent_ = false, done_ = false, countedDrop_ = false;
  websocket::close_code closeCode_ = websocket::close_code::normal;
};

// An HTTP connection: files from the folder, or the upgrade to a WebSocket peer.
class WebTransport::Impl::HttpSession : public Connection, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Impl& impl, std::uint64_t key, tcp::socket&& socket) : impl_(impl), key_(key), stream_(std::move(socket)) {}

  void start() {
    beast::error_code ignored;
    stream_.socket().set_option(tcp::no_delay(true), ignored);
    read();
  }
  void stop() override {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

 private:
  void read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(impl_.settings.maxRequestBytes));
    parser_->body_limit(impl_.settings.maxRequestBytes);
    stream_.expires_after(span(impl_.settings.handshakeSeconds));
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
  }

  void onRead(beast::error_code ec, std::size_t) {
    if (ec) {
      if (ec == beast::error::timeout) {
        // A connection that never finished a request (or an upgrade) is the slow-handshake
        // attack; one that went quiet after its requests is an idle keep-alive.
        if (served_ == 0 || buffer_.size() > 0) {
          ++impl_.stats.handshakeTimeouts;
          impl_.log("web connection dropped: no complete request within the handshake time");
        }
      } else if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
                 ec == asio::error::operation_aborted) {
        // Gone.
      } else {
        if (ec == http::error::header_limit || ec == http::error::body_limit || ec == http::error::buffer_overflow)
          ++impl_.stats.oversized;
        else ++impl_.stats.badRequests;
        impl_.log("web connection dropped: a bad request (" + ec.message() + ")");
        replyAndClose(http::status::bad_request);
        return;
      }
      finish();
      return;
    }
    auto req = parser_->release();
    ++impl_.stats.httpRequests;
    if (websocket::is_upgrade(req)) {
      std::string target(req.target());
      if (target.substr(0, target.find('?')) != "/ws") {
        ++impl_.stats.httpNotFound;
        respond(req, http::status::not_found, "no WebSocket here\n");
        return;
      }
      // The socket moves on to the WebSocket peer; this connection's place with it.
      auto ws = std::make_shared<WsSession>(impl_, key_, std::move(stream_));
      impl_.connections[key_] = ws;
      moved_ = true;
      ws->start(std::move(req));
      return;
    }
    serve(req);
  }

  void serve(const http::request<http::string_body>& req) {
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      ++impl_.stats.httpRefused;
      respond(req, http::status::method_not_allowed, "only GET and HEAD\n");
      return;
    }
    if (impl_.settings.metrics && req.target().substr(0, req.target().find('?')) == "/metrics") {
      ++impl_.stats.httpServed;
      respond(req, http::status::ok, impl_.settings.metrics(), kPrometheusContentType);
      return;
    }
    std::string path = resolveWebPath(impl_.settings.dir, std::string(req.target()));
    if (path.empty()) {
      ++impl_.stats.httpNotFound;
      respond(req, http::status::not_found, "not found\n");
      return;
    }
    const char* type = webContentType(path);
    // A compressed copy beside the file, made when the site was built, costs nothing here.
    bool gzip = false;
    std::string sendPath = path;
    auto enc = req[http::field::accept_encoding];
    if (enc.find("gzip") != beast::string_view::npos) {
      std::error_code e1, e2;
      fs::path gz = path + ".gz";
      if (fs::is_regular_file(gz, e1) && fs::last_write_time(gz, e1) >= fs::last_write_time(path, e2) && !e1 && !e2) {
        gzip = true;
        sendPath = gz.string();
      }
    }
    beast::error_code ec;
    http::file_body::value_type body;
    body.open(sendPath.c_str(), beast::file_mode::scan, ec);
    if (ec) {
      ++impl_.stats.httpNotFound;
      respond(req, http::status::not_found, "not found\n");
      return;
    }
    auto size = body.size();
    ++impl_.stats.httpServed;
    auto headers = [&](auto& res) {
      res.set(http::field::server, "room-server");
      res.set(http::field::content_type, type);
      res.set(http::field::cache_control, "no-cache");
      // Cross-origin isolation: a page with threads needs it, one without does not mind.
      res.set("Cross-Origin-Opener-Policy", "same-origin");
      res.set("Cross-Origin-Embedder-Policy", "require-corp");
      res.set("X-Content-Type-Options", "nosniff");
      res.set(http::field::vary, "Accept-Encoding");
      if (gzip) res.set(http::field::content_encoding, "gzip");
      res.keep_alive(req.keep_alive());
    };
    if (req.method() == http::verb::head) {
      auto res = std::make_shared<http::response<http::empty_body>>(http::status::ok, req.version());
      headers(*res);
      res->content_length(size);
      write(res);
      return;
    }
    auto res = std::make_shared<http::response<http::file_body>>(std::piecewise_construct, std::make_tuple(std::move(body)),
                                                                std::make_tuple(http::status::ok, req.version()));
    headers(*res);
    res->content_length(size);
    write(res);
  }

  void respond(const http::request<http::string_body>& req, http::status status, const std::string& text,
               const char* type = "text/plain; charset=utf-8") {
    auto res = std::make_shared<http::response<http::string_body>>(status, req.version());
    res->set(http::field::server, "room-server");
    res->set(http::field::content_type, type);
    res->keep_alive(req.keep_alive());
    res->body() = text;
    res->prepare_payload();
    write(res);
  }

  void replyAndClose(http::status status) {
    auto res = std::make_shared<http::response<http::string_body>>(status, 11);
    res->set(http::field::server, "room-server");
    res->set(http::field::content_type, "text/plain; charset=utf-8");
    res->keep_alive(false);
    res->body() = std::string(http::obsolete_reason(status)) + "\n";
    res->prepare_payload();
    write(res);
  }

  template <class Response>
  void write(std::shared_ptr<Response> res) {
    stream_.expires_after(span(std::max(impl_.settings.handshakeSeconds, 30.0)));
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
      ++self->served_;
      if (ec || res->need_eof()) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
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
    stream_.socket().close(ignored);
    impl_.forget(key_);
  }

  Impl& impl_;
  std::uint64_t key_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::size_t served_ = 0;
  bool moved_ = false, done_ = false;
};

void WebTransport::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec == asio::error::operation_aborted || stopping) return;
    } else if (connections.size() >= static_cast<std::size_t>(std::max(1, service.settings().maxPeers))) {
      // As many connections as the service takes peers; more would only hold memory.
      ++stats.httpRefused;
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      std::uint64_t key = nextKey++;
      auto s = std::make_shared<HttpSession>(*this, key, std::move(socket));
      connections[key] = s;
      stats.connections = connections.size();
      s->start();
    }
    accept();
  });
}

// ---- the transport ----

WebTransport::WebTransport(WebSettings settings, RoomService& service, std::function<double()> clock,
                           std::function<void(const std::string&)> log)
    : impl_(std::make_unique<Impl>(std::move(settings), service, std::move(clock), std::move(log))) {}

WebTransport::~WebTransport() { shutdown(); }

bool WebTransport::start(const std::string& host, std::uint16_t port, std::string* error) {
  beast::error_code ec;
  auto address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) {
    if (error) *error = "'" + host + "' is not an IP address";
    return false;
  }
  tcp::endpoint ep(address, port);
  auto& a = impl_->acceptor;
  a.open(ep.protocol(), ec);
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(ep, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = "cannot bind TCP " + host + ":" + std::to_string(port) + " (" + ec.message() + ")";
    beast::error_code ignored;
    a.close(ignored);
    return false;
  }
  impl_->accept();
  return true;
}

void WebTransport::wait(int fd, int timeoutMs) {
  auto& m = *impl_;
  if (m.ioc.stopped()) m.ioc.restart();
  if (fd >= 0) {
    if (!m.watch || m.watchedFd != fd) {
      m.watch.reset();
      m.watch.emplace(m.ioc, ::dup(fd));
      m.watchedFd = fd;
      m.watchPending = false;
    }
    if (!m.watchPending) {
      m.watchPending = true;
      m.watch->async_wait(asio::posix::descriptor_base::wait_read, [&m](beast::error_code) { m.watchPending = false; });
    }
    // Armed first, looked at second: what came in between is seen here, what comes later
    // wakes the wait.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      m.ioc.poll();
      return;
    }
  }
  m.ioc.run_one_for(std::chrono::milliseconds(timeoutMs));
  m.ioc.poll();
}

void WebTransport::poll() {
  if (impl_->ioc.stopped()) impl_->ioc.restart();
  impl_->ioc.poll();
}

void WebTransport::shutdown() {
  auto& m = *impl_;
  if (m.stopping) return;
  m.stopping = true;
  beast::error_code ignored;
  m.acceptor.close(ignored);
  m.watch.reset();
  for (auto& [id, w] : m.peers)
    if (auto s = w.lock()) s->drop();
  // A short grace for the goodbyes, as the ENet side gives; then every socket is cut.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (!m.peers.empty() && std::chrono::steady_clock::now() < until) {
    if (m.ioc.stopped()) m.ioc.restart();
    m.ioc.run_one_for(std::chrono::milliseconds(10));
  }
  std::vector<std::shared_ptr<Impl::Connection>> open;
  for (auto& [key, w] : m.connections)
    if (auto c = w.lock()) open.push_back(c);
  for (auto& c : open) c->stop();
  if (m.ioc.stopped()) m.ioc.restart();
  m.ioc.poll();
}

void WebTransport::send(PeerId peer, const Bytes& bytes) {
  auto it = impl_->peers.find(peer);
  if (it == impl_->peers.end()) return;
  if (auto s = it->second.lock()) s->send(bytes);
}

void WebTransport::drop(PeerId peer, const std::string&) {
  auto it = impl_->peers.find(peer);
  if (it == impl_->peers.end()) return;
  if (auto s = it->second.lock()) s->drop();
}

WebStats WebTransport::stats() const { return impl_->stats; }

}  // namespace server
