/*
 * Serves the metrics text over plain HTTP from a single background thread. MetricsListener::start
 * binds the port, arms the first accept and then launches the thread that runs the loop; an
 * accepted socket becomes a Scrape, which reads one request, answers it and goes away. Scrapes
 * borrow the text callback and the open count from Impl, so Impl has to outlive them. stop ends
 * the loop and joins the thread before it touches the acceptor. parseHostPort stands apart and
 * splits an address setting into host and port.
 */
#include "server/web_metrics.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <thread>

#include "server/metrics_format.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A scraper asks once in a while; more than a few at once is no scraper.
constexpr int kMaxConnections = 16;
constexpr auto kDeadline = std::chrono::seconds(10);

struct Scrape : std::enable_shared_from_this<Scrape> {
  Scrape(tcp::socket&& s, const std::function<std::string()>& text, int& open)
      : stream(std::move(s)), text(text), open(open) {
    ++open;
  }
  ~Scrape() { --open; }

  void start() {
    // Set once and not renewed, so reading the request and writing the answer share the same ten
    // seconds.
    stream.expires_after(kDeadline);
    parser.header_limit(8 * 1024);
    parser.body_limit(0);
    // The handler's shared pointer is what keeps the scrape alive. On an error nothing is sent:
    // the last reference goes, and the socket closes with it.
    http::async_read(stream, buffer, parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->answer();
    });
  }

  void answer() {
    const auto& req = parser.get();
    auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, req.version());
    res->set(http::field::server, "room-server");
    res->set(http::field::cache_control, "no-store");
    res->keep_alive(false);
    std::string target(req.target());
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      res->result(http::status::method_not_allowed);
      res->set(http::field::content_type, "text/plain; charset=utf-8");
      res->body() = "only GET and HEAD\n";
    } else if (target.substr(0, target.find('?')) != "/metrics") {
      res->result(http::status::not_found);
      res->set(http::field::content_type, "text/plain; charset=utf-8");
      res->body() = "only /metrics here\n";
    } else {
      res->set(http::field::content_type, kPrometheusContentType);
      res->body() = text();
    }
    res->prepare_payload();
    // Cleared after prepare_payload, so a HEAD answer still carries the Content-Length that GET
    // would give.
    if (req.method() == http::verb::head) res->body().clear();
    // async_write takes the response by reference; capturing res keeps it alive until the write is
    // done.
    http::async_write(stream, *res, [self = shared_from_this(), res](beast::error_code, std::size_t) {
      beast::error_code ignored;
      self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  http::request_parser<http::empty_body> parser;
  const std::function<std::string()>& text;
  int& open;
};

}  // namespace

struct MetricsListener::Impl {
  explicit Impl(std::function<std::string()> t) : text(std::move(t)), acceptor(ioc) {}

  void accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      // With 16 scrapes open the new socket is not handed on, and the client is closed without a
      // reply.
      if (!ec && open < kMaxConnections) std::make_shared<Scrape>(std::move(socket), text, open)->start();
      // Out of descriptors, or too many at once: what was accepted is closed by going out
      // of scope, and the next one is taken after a breath.
      if (ec) {
        pause.expires_after(std::chrono::milliseconds(100));
        pause.async_wait([this](beast::error_code e) {
          if (!e) accept();
        });
        return;
      }
      accept();
    });
  }

  // Before the loop: the scrapes the loop still holds when it goes use both.
  std::function<std::string()> text;
  // Changed from handlers on the loop's thread, or when the loop is destroyed after the join, so
  // it needs no lock.
  int open = 0;
  std::uint16_t port = 0;
  asio::io_context ioc;
  tcp::acceptor acceptor;
  asio::steady_timer pause{ioc};
  std::thread thread;
};

MetricsListener::MetricsListener(std::function<std::string()> text) : impl_(std::make_unique<Impl>(std::move(text))) {}

MetricsListener::~MetricsListener() { stop(); }

bool MetricsListener::start(const std::string& host, std::uint16_t port, std::string* error) {
  auto& m = *impl_;
  beast::error_code ec;
  // make_address reads numeric addresses and looks up no names, hence the special case for
  // localhost.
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
    if (error) *error = "cannot bind the metrics address " + host + ":" + std::to_string(port) + " (" + ec.message() + ")";
    beast::error_code ignored;
    m.acceptor.close(ignored);
    return false;
  }
  // Read back from the socket, since a requested port 0 becomes one the system picked.
  m.port = m.acceptor.local_endpoint().port();
  // Armed before the thread starts: run() returns at once when the loop has no work.
  m.accept();
  m.thread = std::thread([&m] { m.ioc.run(); });
  return true;
}

std::uint16_t MetricsListener::port() const { return impl_->port; }

void MetricsListener::stop() {
  auto& m = *impl_;
  // True before a successful start and after an earlier stop, so the destructor can call this
  // again.
  if (!m.thread.joinable()) return;
  // Ends whatever scrape is under way with the loop; they hold nothing worth finishing.
  m.ioc.stop();
  m.thread.join();
  beast::error_code ignored;
  m.acceptor.close(ignored);
}

bool parseHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
  // The last colon splits the text: "[::1]:9100" gives "::1" and 9100, while "::1:9100" is refused
  // below for its bare colons.
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size() || text.size() - colon - 1 > 5) return false;
  std::string h = text.substr(0, colon);
  if (h.front() == '[') {
    if (h.size() < 3 || h.back() != ']') return false;
    h = h.substr(1, h.size() - 2);
  } else if (h.find(':') != std::string::npos) {
    return false;  // an IPv6 address goes in brackets
  }
  // At most five digits get here, so p reaches 99999 at worst and cannot overflow before the range
  // check.
  unsigned long p = 0;
  for (char c : text.substr(colon + 1)) {
    if (c < '0' || c > '9') return false;
    p = p * 10 + static_cast<unsigned long>(c - '0');
  }
  if (p > 65535) return false;
  // The outputs are written once everything has passed; a false return leaves them untouched.
  host = h;
  port = static_cast<std::uint16_t>(p);
  return true;
}

}  // namespace server
