#pragma once
// A WebSocket peer of the service: from the upgrade on, binary messages both ways, over
// plain TCP or TLS (Stream is beast::tcp_stream or beast::ssl_stream of one).
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>

#include "server/web_http_session.h"

namespace server::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

template <class Stream>
class WsSession : public Peer, public std::enable_shared_from_this<WsSession<Stream>> {
 public:
  WsSession(Context& ctx, std::uint64_t key, Stream&& stream, std::shared_ptr<void> keep, std::string address)
      : ctx_(ctx), key_(key), keep_(std::move(keep)), ws_(std::move(stream)), address_(std::move(address)) {}

  void start(http::request<http::string_body> req) {
    // The WebSocket stream keeps its own time from here: the handshake, then silence.
    // A peer that sends nothing at all, not even the pong to the ping sent at half the
    // idle time, has lost its link; the service keeps its place as for any lost link.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = span(ctx_.settings.handshakeSeconds);
    t.idle_timeout = span(ctx_.settings.idleSeconds);
    t.keep_alive_pings = true;
    ws_.set_option(t);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "room-server"); }));
    ws_.read_message_max(ctx_.service.settings().maxMessageBytes);
    ws_.binary(true);
    controlTokens_ = rate();
    controlRefill_ = ctx_.clock();
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) { onControl(kind); });
    ws_.async_accept(req, beast::bind_front_handler(&WsSession::onAccept, this->shared_from_this()));
  }

  void send(const Bytes& bytes) override {
    if (closing_ || done_) return;
    if (queuedBytes_ + bytes.size() > ctx_.settings.maxQueuedBytes) {
      // A peer that does not read what it is sent would hold the service's memory.
      ++ctx_.stats.tooSlow;
      dropped("it reads too slowly");
      cut();
      return;
    }
    queuedBytes_ += bytes.size();
    ctx_.queued(static_cast<std::ptrdiff_t>(bytes.size()));
    queue_.push_back(bytes);
    if (!writing_) write();
  }
  void drop() override {
    closing_ = true;
    if (!writing_) close(websocket::close_code::normal);
  }
  void stop() override { cut(); }

 private:
  double rate() const { return std::max(1, ctx_.service.settings().maxMessagesPerSecond); }

  // Pings and pongs cost a turn of the loop each as messages do, and Beast answers every
  // ping: they draw on a bucket of the service's message rate, and a peer that empties
  // it is dropped.
  void onControl(websocket::frame_type kind) {
    if (kind == websocket::frame_type::close || done_ || closing_) return;
    double now = ctx_.clock();
    controlTokens_ = std::min(rate(), controlTokens_ + (now - controlRefill_) * rate());
    controlRefill_ = now;
    if (--controlTokens_ >= 0) return;
    ++ctx_.stats.overRate;
    dropped("pings far over the message rate");
    closing_ = true;
    // Not from inside the read that called us: the socket goes on the next turn.
    asio::post(ctx_.ioc, [self = this->shared_from_this()] { self->cut(); });
  }

  void onAccept(beast::error_code ec) {
    if (ec) {
      if (ec == beast::error::timeout) ++ctx_.stats.handshakeTimeouts;
      else ++ctx_.stats.badRequests;
      ctx_.log("web connection: the WebSocket handshake failed: " + ec.message());
      finish();
      return;
    }
    id_ = kWebPeerBit | ctx_.nextPeer++;
    if (ctx_.nextPeer >= kWebPeerBit) ctx_.nextPeer = 1;
    ++ctx_.stats.wsAccepted;
    ctx_.peers[id_] = this->weak_from_this();
    beast::error_code ignored;
    auto& sock = beast::get_lowest_layer(ws_).socket();
    sock.set_option(tcp::no_delay(true), ignored);
    // Closing ends the connection at once (a reset), unsent bytes and all: a peer cut for
    // reading too slowly or for a dead link would otherwise keep its megabytes queued in
    // the kernel behind a close it never reads. A polite close loses nothing by it: it
    // ends only after the peer's own close frame, so the peer has read everything.
    sock.set_option(asio::socket_base::linger(true, 0), ignored);
    // The address, without the port, so the service's per-address limit counts browser
    // phones with the ENet ones (the client's behind a trusted proxy).
    auto open = ctx_.connections.find(key_);
    ctx_.service.connected(id_, ctx_.clock(), address_, open == ctx_.connections.end() || open->second.atDoor);
    read();
  }

  void read() { ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::onRead, this->shared_from_this())); }

  void onRead(beast::error_code ec, std::size_t) {
    if (ec) {
      // Once this side has begun the close, how the peer ends it is no new fault.
      if (closing_) {
        finish();
        return;
      }
      if (ec == websocket::error::message_too_big || ec == websocket::error::buffer_overflow) {
        ++ctx_.stats.oversized;
        dropped("a message over " + std::to_string(ctx_.service.settings().maxMessageBytes) + " bytes");
      } else if (ec == beast::error::timeout) {
        ++ctx_.stats.idleTimeouts;
        dropped("silent too long");
      } else if (ec != websocket::error::closed && !isGone(ec)) {
        // Anything but a close by the peer, by a drop or as the service stops.
        ++ctx_.stats.protocolErrors;
        dropped("broke the WebSocket protocol (" + ec.message() + ")");
      }
      finish();
      return;
    }
    if (!ws_.got_binary()) {
      // The protocol is binary; a text frame is not a message of ours.
      ++ctx_.stats.textFrames;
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
      ctx_.service.received(id_, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), data.size()),
                            Channel::Reliable, ctx_.clock());
    }
    buffer_.consume(buffer_.size());
    // A burst of large messages leaves its room in the buffer; past a few of a phone's
    // usual ones it is given back rather than kept for every peer. (Below that it is
    // kept, so steady traffic reuses it.)
    if (buffer_.capacity() > kKeptBuffer) buffer_.shrink_to_fit();
    read();
  }

  void write() {
    writing_ = true;
    ws_.async_write(asio::buffer(queue_.front()), beast::bind_front_handler(&WsSession::onWrite, this->shared_from_this()));
  }
  void onWrite(beast::error_code ec, std::size_t) {
    writing_ = false;
    if (ec) {
      cut();
      release();
      return;
    }
    unqueue(queue_.front().size());
    queue_.pop_front();
    if (!queue_.empty()) write();
    else if (closing_) close(closeCode_);
  }
  void unqueue(std::size_t n) {
    queuedBytes_ -= n;
    ctx_.queued(-static_cast<std::ptrdiff_t>(n));
  }

  void release() {
    if (queuedBytes_ > 0) unqueue(queuedBytes_);
    std::deque<Bytes>().swap(queue_);
  }

  void close(websocket::close_code code) {
    if (closeSent_ || done_) return;
    closeSent_ = true;
    ws_.async_close(code, [self = this->shared_from_this()](beast::error_code) {
      // The read that is pending sees the close through; a peer that never answers is cut.
      self->cut();
    });
  }

  // Counted once, as the service counts an ENet peer that it drops.
  void dropped(const std::string& why) {
    if (countedDrop_) return;
    countedDrop_ = true;
    ++ctx_.stats.wsDropped;
    ctx_.log("web peer " + std::to_string(id_ & ~kWebPeerBit) + " dropped: " + why);
  }

  void cut() {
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
    cut();
    // A write still out holds the front message; it is let go when that write ends.
    if (!writing_) release();
    if (id_ != 0) {
      ctx_.peers.erase(id_);
      ctx_.service.disconnected(id_, ctx_.clock());
    }
    ctx_.forget(key_);
  }

  static constexpr std::size_t kKeptBuffer = 16 * 1024;
  Context& ctx_;
  std::uint64_t key_;
  std::shared_ptr<void> keep_;  // before the stream: it outlives it
  websocket::stream<Stream> ws_;
  std::string address_;
  beast::flat_buffer buffer_;
  std::deque<Bytes> queue_;
  std::size_t queuedBytes_ = 0;
  PeerId id_ = 0;
  double controlTokens_ = 0, controlRefill_ = 0;
  bool writing_ = false, closing_ = false, closeSent_ = false, done_ = false, countedDrop_ = false;
  websocket::close_code closeCode_ = websocket::close_code::normal;
};

template <class Stream>
std::shared_ptr<Connection> startWsSession(Context& ctx, std::uint64_t key, Stream&& stream, std::shared_ptr<void> keep,
                                           http::request<http::string_body>&& req, std::string address) {
  auto ws = std::make_shared<WsSession<Stream>>(ctx, key, std::move(stream), std::move(keep), std::move(address));
  ws->start(std::move(req));
  return ws;
}

}  // namespace server::web
