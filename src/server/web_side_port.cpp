/*
 * Runs a small HTTP listener on one background thread, and builds the replies for a metrics scrape
 * and a redirect to https. Each admitted socket becomes an Exchange that reads one request, asks
 * the answer function for a reply, writes it and ends. The connection counts carry no lock: they
 * are touched before the thread starts, on that thread, or after it has been joined. The functions
 * after SidePort keep no state and can be called from anywhere.
 */
#include "server/web_side_port.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <thread>
#include <unordered_map>

#include "server/address_key.h"
#include "server/metrics_format.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct SidePort::Impl {
  Impl(std::function<SideReply(const SideRequest&)> a, SidePortLimits l)
      : answer(std::move(a)), limits(l), acceptor(ioc) {}

  void accept();
  // Undoes the two increments made in accept(). An address whose count reaches zero loses its
  // entry, so the map holds only addresses with a connection open.
  void forget(const std::string& key) {
    --open;
    auto it = perAddress.find(key);
    if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
  }

  // Before the loop: the connections the loop still holds when it goes use these.
  std::function<SideReply(const SideRequest&)> answer;
  SidePortLimits limits;
  int open = 0;
  std::unordered_map<std::string, int> perAddress;
  std::uint16_t port = 0;
  asio::io_context ioc;
  tcp::acceptor acceptor;
  asio::steady_timer pause{ioc};
  std::thread thread;
};

namespace {

// Nothing else owns an exchange: the handler of its pending operation holds the shared_ptr. When a
// handler ends without starting another operation, the destructor gives the place back and the
// socket closes.
struct Exchange : std::enable_shared_from_this<Exchange> {
  Exchange(tcp::socket&& s, SidePort::Impl& port, std::string key)
      : stream(std::move(s)), port(port), key(std::move(key)) {}
  ~Exchange() { port.forget(key); }

  void start() {
    // Set once and not renewed for the write, so the same deadline covers reading the request and
    // sending the reply.
    stream.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(port.limits.deadlineSeconds)));
    parser.header_limit(8 * 1024);
    // A request that announces a body fails the read, and the connection closes without a reply.
    parser.body_limit(0);
    http::async_read(stream, buffer, parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->answer();
    });
  }

  void answer() {
    const auto& req = parser.get();
    SideRequest in{std::string(req.method_string()), std::string(req.target()), std::string(req[http::field::host])};
    SideReply out = port.answer(in);
    // Shared with the write handler because async_write only refers to the message, which must
    // live until the write is done.
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(out.status), req.version());
    res->set(http::field::server, "room-server");
    res->set(http::field::cache_control, "no-store");
    res->set(http::field::content_type, out.contentType);
    if (!out.location.empty()) res->set(http::field::location, out.location);
    res->keep_alive(false);
    res->body() = std::move(out.body);
    // Content-Length is set while the body is still there, so a HEAD reply states the length a GET
    // would have and then sends no body.
    res->prepare_payload();
    if (req.method() == http::verb::head) res->body().clear();
    http::async_write(stream, *res, [self = shared_from_this(), res](beast::error_code, std::size_t) {
      beast::error_code ignored;
      self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  beast::tcp_stream stream;
  SidePort::Impl& port;
  std::string key;
  beast::flat_buffer buffer;
  http::request_parser<http::empty_body> parser;
};

}  // namespace

void SidePort::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    // Accepting again at once would fail the same way and spin the thread, hence the timer.
    if (ec) {
      // Out of descriptors, most likely: the queued connection is taken after a breath.
      pause.expires_after(std::chrono::milliseconds(100));
      pause.async_wait([this](beast::error_code e) {
        if (!e) accept();
      });
      return;
    }
    beast::error_code peerEc;
    auto remote = socket.remote_endpoint(peerEc);
    std::string key = peerEc ? std::string() : addressKey(remote.address().to_string());
    // Peers whose endpoint can't be read share the empty key. The lookup creates a zero entry for
    // a new address, which is erased below if the connection is refused.
    int& held = perAddress[key];
    // Over a share the connection is closed unanswered, as it goes out of scope.
    if (open < limits.maxConnections && (limits.maxPerAddress <= 0 || held < limits.maxPerAddress)) {
      // Both counts go up before the Exchange exists, since its destructor takes them down again
      // even if start() fails at once.
      ++open;
      ++held;
      std::make_shared<Exchange>(std::move(socket), *this, key)->start();
    } else if (held == 0) {
      perAddress.erase(key);
    }
    accept();
  });
}

SidePort::SidePort(std::function<SideReply(const SideRequest&)> answer, SidePortLimits limits)
    : impl_(std::make_unique<Impl>(std::move(answer), limits)) {}

SidePort::~SidePort() { stop(); }

bool SidePort::start(const std::string& host, std::uint16_t port, std::string* error) {
  auto& m = *impl_;
  beast::error_code ec;
  // make_address resolves no names, so "localhost" is translated by hand and any other name is an
  // error.
  auto address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) {
    if (error) *error = "'" + host + "' is not an IP address";
    return false;
  }
  tcp::endpoint ep(address, port);
  m.acceptor.open(ep.protocol(), ec);
  if (!ec) m.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) m.acceptor.bind(ep, ec);
  if (!ec) m.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = "cannot bind TCP " + host + ":" + std::to_string(port) + " (" + ec.message() + ")";
    beast::error_code ignored;
    m.acceptor.close(ignored);
    return false;
  }
  // Asked of the socket, because with port 0 the system picks the number.
  m.port = m.acceptor.local_endpoint().port();
  // Queued before the thread starts: run() returns at once when the loop has no work.
  m.accept();
  m.thread = std::thread([&m] { m.ioc.run(); });
  return true;
}

std::uint16_t SidePort::port() const { return impl_->port; }

// Does nothing if the thread never started or was already joined, so the destructor may call it
// after an explicit stop. It must not be called from the answer function, where the thread would
// be joining itself.
void SidePort::stop() {
  auto& m = *impl_;
  if (!m.thread.joinable()) return;
  // Whatever exchange is under way ends with the loop; none holds anything worth finishing.
  m.ioc.stop();
  // Only after the join is the acceptor free of the other thread and can be closed here.
  m.thread.join();
  beast::error_code ignored;
  m.acceptor.close(ignored);
}

SideReply metricsReply(const SideRequest& req, const std::function<std::string()>& text) {
  SideReply r;
  if (req.method != "GET" && req.method != "HEAD") {
    r.status = 405;
    r.body = "only GET and HEAD\n";
  } else if (req.target.substr(0, req.target.find('?')) != "/metrics") {
    r.status = 404;
    r.body = "only /metrics here\n";
  } else {
    r.contentType = kPrometheusContentType;
    // Runs for HEAD as well, so that the length in the header is right.
    r.body = text();
  }
  return r;
}

namespace {

// A host name (letters, digits, '-', '.') or an IP address, as the Host header names it,
// without its port.
bool hostOnly(const std::string& hostHeader, std::string& host) {
  std::string h = hostHeader;
  if (!h.empty() && h.front() == '[') {
    auto close = h.find(']');
    if (close == std::string::npos) return false;
    std::string inside = h.substr(1, close - 1);
    std::string rest = h.substr(close + 1);
    // After the bracket only a port may follow: "[::1]:80" gives "[::1]", while "[::1]x" is turned
    // down.
    if (!rest.empty() && rest.front() != ':') return false;
    boost::system::error_code ec;
    auto a = asio::ip::make_address(inside, ec);
    if (ec || !a.is_v6()) return false;
    host = "[" + inside + "]";
    return true;
  }
  if (auto colon = h.find(':'); colon != std::string::npos) h = h.substr(0, colon);
  if (h.empty() || h.size() > 253) return false;
  for (char c : h)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  host = h;
  return true;
}

}  // namespace

SideReply httpsRedirect(const SideRequest& req, std::uint16_t httpsPort) {
  SideReply r;
  std::string host;
  if (!hostOnly(req.host, host)) {
    r.status = 400;
    r.body = "no host to send you on to\n";
    return r;
  }
  // Only an origin-form target ("/path?query") is carried over; anything else (an absolute
  // URL naming another host, "*") starts at the top.
  std::string target = !req.target.empty() && req.target.front() == '/' && req.target.rfind("//", 0) != 0 ? req.target : "/";
  // 308 obliges the client to repeat the same method and body, where a 301 may turn a POST into a
  // GET.
  r.status = (req.method == "GET" || req.method == "HEAD") ? 301 : 308;
  r.location = "https://" + host + (httpsPort == 443 ? "" : ":" + std::to_string(httpsPort)) + target;
  r.body = "moved to " + r.location + "\n";
  return r;
}

bool parseHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
  auto colon = text.rfind(':');
  // Splits at the last colon, so "[::1]:8080" gives "[::1]" and "8080". At most five digits are
  // let through, so p stays at 99999 or below and can't overflow before the range check.
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size() || text.size() - colon - 1 > 5) return false;
  std::string h = text.substr(0, colon);
  if (h.front() == '[') {
    if (h.size() < 3 || h.back() != ']') return false;
    h = h.substr(1, h.size() - 2);
  } else if (h.find(':') != std::string::npos) {
    return false;  // an IPv6 address goes in brackets
  }
  unsigned long p = 0;
  for (char c : text.substr(colon + 1)) {
    if (c < '0' || c > '9') return false;
    p = p * 10 + static_cast<unsigned long>(c - '0');
  }
  if (p > 65535) return false;
  // The outputs are written only here, so a false return leaves the caller's values as they were.
  host = h;
  port = static_cast<std::uint16_t>(p);
  return true;
}

}  // namespace server
