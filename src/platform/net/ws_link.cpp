#include "net/ws_link.h"


#ifndef __EMSCRIPTEN__
#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <type_traits>
#endif

namespace engine::net {

std::optional<WebSocketAddress> parseWebSocketHost(const netproto::ConnectionSettings& settings) {
  const std::string& h = settings.host;
  WebSocketAddress a;
  a.secure = h.rfind("wss://", 0) == 0;
  if (!a.secure && h.rfind("ws://", 0) != 0) return std::nullopt;
  std::string_view rest = std::string_view(h).substr(a.secure ? 6 : 5);
  std::size_t slash = rest.find('/');
  if (slash != std::string_view::npos) {
    a.path = std::string(rest.substr(slash));
    rest = rest.substr(0, slash);
  }
  auto hp = splitHostPort(rest, settings.port);
  if (!hp) return std::nullopt;
  a.host = std::move(hp->host);
  a.port = hp->port;
  return a;
}

#ifndef __EMSCRIPTEN__
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using netproto::Channel;
using netproto::LinkEvent;

namespace ssl = asio::ssl;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// The client side of TLS as browsers set it: TLS 1.2 or later, the peer verified against
// the system's authorities and those of caFile. Null, with the reason, when caFile cannot
// be read.
std::shared_ptr<ssl::context> clientTls(const std::string& caFile, std::string& error) {
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  ctx->set_verify_mode(ssl::verify_peer);
  beast::error_code ec;
  ctx->set_default_verify_paths(ec);
  if (!caFile.empty()) {
    ctx->load_verify_file(caFile, ec);
    if (ec) {
      error = "cannot read the certificate authorities in " + caFile + ": " + ec.message();
      return nullptr;
    }
  }
  return ctx;
}

// Polled by the frame like the ENet link: its own io_context, run only inside poll and
// flush, so every handler runs on the game's thread and nothing blocks a frame. Stream is
// beast::tcp_stream (ws://) or TlsStream (wss://).
template <class Stream>
class BeastLink : public netproto::ClientLink {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

 public:
  BeastLink(WebSocketAddress a, std::shared_ptr<ssl::context> tls)
      : address_(std::move(a)), tls_(std::move(tls)), resolver_(ioc_), ws_(makeStream(ioc_, tls_.get())) {
    resolver_.async_resolve(unbracketed(address_.host), std::to_string(address_.port),
                            [this](beast::error_code ec, tcp::resolver::results_type results) {
                              if (ec) return end("cannot resolve " + address_.host + ": " + ec.message());
                              auto& tcpStream = beast::get_lowest_layer(ws_);
                              tcpStream.expires_after(std::chrono::seconds(10));
                              tcpStream.async_connect(results, [this](beast::error_code ec, const tcp::endpoint&) {
                                if (ec) return end("cannot connect: " + ec.message());
                                if constexpr (kTls) secure();
                                else onConnect();
                              });
                            });
  }
  ~BeastLink() override { close(); }

  void send(std::span<const std::uint8_t> bytes, Channel) override {
    // One order for everything: TCP has no unreliable channel, and the service takes
    // state streams on the reliable one.
    if (closed_) return;
    queue_.emplace_back(bytes.begin(), bytes.end());
    if (open_ && !writing_) write();
  }
  void flush() override { run(); }
  void poll(std::vector<LinkEvent>& out) override {
    run();
    for (auto& e : events_) out.push_back(std::move(e));
    events_.clear();
  }
  void close() override {
    if (closed_) return;
    closed_ = true;  // no Closed event for a close from this side
    if (open_) {
      // What was sent before the close still goes out (a leave, a last call), within a
      // short grace, then a polite close.
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
      while ((writing_ || !queue_.empty()) && open_ && std::chrono::steady_clock::now() < until) step(until);
      if (open_) {
        ws_.async_close(websocket::close_code::normal, [this](beast::error_code) { closeDone_ = true; });
        while (!closeDone_ && std::chrono::steady_clock::now() < until) step(until);
      }
    }
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    open_ = false;
  }

 private:
  void run() {
    if (ioc_.stopped()) ioc_.restart();
    ioc_.poll();
  }
  void step(std::chrono::steady_clock::time_point until) {
    if (ioc_.stopped()) ioc_.restart();
    ioc_.run_one_until(until);
  }

  static websocket::stream<Stream> makeStream(asio::io_context& ioc, ssl::context* tls) {
    if constexpr (kTls) return websocket::stream<Stream>(ioc, *tls);
    else return websocket::stream<Stream>(ioc);
  }

  // The TLS handshake, within the connect's ten seconds: the certificate must be for the
  // host this link was given (its name, or its address when that is an IP literal).
  void secure() {
    auto& tls = ws_.next_layer();
    std::string host = unbracketed(address_.host);
    beast::error_code ec;
    asio::ip::make_address(host, ec);
    // Names go in the hello (SNI), so a server of several names picks this one's.
    if (ec && !SSL_set_tlsext_host_name(tls.native_handle(), host.c_str()))
      return end("cannot name " + host + " in the TLS hello");
    tls.set_verify_callback(ssl::host_name_verification(host));
    tls.async_handshake(ssl::stream_base::client, [this](beast::error_code ec) {
      if (ec) return end("the TLS handshake failed: " + ec.message());
      onConnect();
    });
  }

  void onConnect() {
    auto& tcpStream = beast::get_lowest_layer(ws_);
    tcpStream.expires_never();
    beast::error_code ignored;
    tcpStream.socket().set_option(tcp::no_delay(true), ignored);
    // A dead service is noticed within ten seconds, as on ENet: pings when quiet.
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::seconds(10);
    t.idle_timeout = std::chrono::seconds(10);
    t.keep_alive_pings = true;
    ws_.set_option(t);
    ws_.binary(true);
    ws_.read_message_max(32u << 20);
    ws_.async_handshake(hostPortText(address_.host, address_.port), address_.path,
                        [this](beast::error_code ec) {
                          if (ec) return end("the WebSocket handshake failed: " + ec.message());
                          open_ = true;
                          if (!closed_) events_.push_back(LinkEvent{LinkEvent::Kind::Connected, {}, Channel::Reliable, {}});
                          read();
                          if (!queue_.empty() && !writing_) write();
                        });
  }

  void read() {
    ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
      if (ec) return end(ec == websocket::error::closed ? "the service closed the connection" : ec.message());
      auto data = buffer_.cdata();
      const auto* p = static_cast<const std::uint8_t*>(data.data());
      // The service speaks binary only; anything else is not a message of ours.
      if (ws_.got_binary() && !closed_)
        events_.push_back(LinkEvent{LinkEvent::Kind::Message, std::vector<std::uint8_t>(p, p + data.size()),
                                    Channel::Reliable, {}});
      buffer_.consume(buffer_.size());
      read();
    });
  }

  void write() {
    writing_ = true;
    ws_.async_write(asio::buffer(queue_.front()), [this](beast::error_code ec, std::size_t) {
      writing_ = false;
      if (ec) return end("sending failed: " + ec.message());
      queue_.pop_front();
      if (!queue_.empty()) write();
    });
  }

  void end(const std::string& why) {
    bool wasOpen = open_;
    open_ = false;
    queue_.clear();
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    events_.push_back(LinkEvent{LinkEvent::Kind::Closed, {}, Channel::Reliable, wasOpen ? why : "cannot reach the service: " + why});
  }

  WebSocketAddress address_;
  asio::io_context ioc_;  // destroyed after the stream and the handlers that still point here
  std::shared_ptr<ssl::context> tls_;  // null for ws://; outlives the stream made with it
  tcp::resolver resolver_;
  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::vector<std::uint8_t>> queue_;
  std::vector<LinkEvent> events_;
  bool open_ = false, writing_ = false, closed_ = false, closeDone_ = false;
};

// A link that could not be set up: it says why at its first poll, as a failed connect.
class FailedLink : public netproto::ClientLink {
 public:
  explicit FailedLink(std::string why) : why_(std::move(why)) {}
  void send(std::span<const std::uint8_t>, Channel) override {}
  void flush() override {}
  void poll(std::vector<LinkEvent>& out) override {
    if (told_) return;
    told_ = true;
    out.push_back(LinkEvent{LinkEvent::Kind::Closed, {}, Channel::Reliable, why_});
  }
  void close() override { told_ = true; }

 private:
  std::string why_;
  bool told_ = false;
};

}  // namespace

std::unique_ptr<netproto::ClientLink> makeBeastWebSocketLink(const netproto::ConnectionSettings& settings) {
  auto a = parseWebSocketHost(settings);
  if (!a) return nullptr;
  if (!a->secure) return std::make_unique<BeastLink<beast::tcp_stream>>(std::move(*a), nullptr);
  std::string error;
  auto tls = clientTls(settings.tlsCaFile, error);
  if (!tls) return std::make_unique<FailedLink>("cannot reach the service: " + error);
  return std::make_unique<BeastLink<TlsStream>>(std::move(*a), std::move(tls));
}
#endif

}  // namespace engine::net
