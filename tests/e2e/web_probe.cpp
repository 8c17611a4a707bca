// A client of the room-server's TCP side for the end-to-end tests: plain HTTP requests
// sent byte for byte (so a target like "/../x" reaches the server as written), and the
// hostile WebSocket peers the server must drop.
//
//   web_probe http PORT TARGET [gzip]   prints: STATUS CONTENT-TYPE BODY-BYTES [gzip]
//   web_probe [--tls] get PORT TARGET [NAME:VALUE...]
//                                       sends the request with those headers, prints
//                                       STATUS BODY-BYTES|ETag|Cache-Control|Vary|Content-Encoding
//                                       ("-" for a header not sent)
//   web_probe hostile PORT KIND         prints: KIND: dropped after S s  (exit 0), or
//                                       KIND: still connected (exit 1)
// KIND: silent (connects, sends nothing), tls-partial (the start of a TLS hello, no more),
// garbage (junk bytes instead of HTTP), unfinished (an upgrade request that never
// ends), oversized (a message over the service's limit), text (a text frame),
// bad-frames (bytes that are not WebSocket frames after the upgrade), malformed (binary
// messages that are not protocol messages), flood (a greeted peer far over the rate).
//   web_probe tls-relay PORT            listens on a free loopback port (prints "relaying on
//                                       127.0.0.1:P") and carries each plain connection to
//                                       PORT over TLS: a plain ws:// phone reaches the
//                                       server as a wss:// one
// Attacks, bounded in count and time, on loopback only (for bench/ figures and the doors'
// tests):
//   web_probe slowloris PORT N SECONDS  N connections from 127.0.0.1 that send a header
//                                       byte a second, reopened when cut; meanwhile a
//                                       GET / from 127.0.0.2 each second. Prints
//                                       "others served A of B, attack held C at most";
//                                       exit 0 when every other one was served
//   web_probe pingflood PORT SECONDS    a greeted peer sending pings as fast as it can;
//                                       prints how many went out and whether it was dropped
//   web_probe slowread PORT READERS SECONDS
//                                       READERS peers in rooms that never read, while one
//                                       peer a room sends them calls of 7 kB at 300/s;
//                                       exit 0 once the server has cut every reader
//   web_probe lost-link PORT            two peers in a room; one stops sending and reading
//                                       (no pongs either, as a dead link); prints when the
//                                       other heard that it left, keeping its place
//   web_probe cert PORT                 prints the subject of the server's certificate
//   web_probe peers PORT FROM N [XFF]   N WebSocket phones from source address FROM (or
//                                       from each of FROM,FROM... in turn), each held
//                                       open while the next one greets; XFF, when
//                                       given, is sent as X-Forwarded-For with %d made
//                                       the phone's number (1..N). Prints "welcomed W of N"
//   web_probe metrics PORT [METRICS-PORT]
//                                       reads GET /metrics (at METRICS-PORT, default PORT)
//                                       before and after a WebSocket
//                                       phone's hello and a malformed message: the text
//                                       must parse and its counters follow (exit 0)
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <poll.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "netproto/messages.h"
#include "support/prometheus_check.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Generous: the server's handshake limit in the tests is a few seconds, a loaded machine
// may take longer.
constexpr int kWaitSeconds = 60;

tcp::socket connect(asio::io_context& ioc, const std::string& port) {
  tcp::resolver r(ioc);
  tcp::socket s(ioc);
  asio::connect(s, r.resolve("127.0.0.1", port));
  return s;
}

struct Fetched {
  int status = 0;
  std::string type, body;
};

Fetched fetch(const std::string& port, const std::string& target) {
  asio::io_context ioc;
  beast::tcp_stream stream(connect(ioc, port));
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  asio::write(stream.socket(), asio::buffer(req));
  beast::flat_buffer buf;
  http::response<http::string_body> res;
  http::read(stream, buf, res);
  return Fetched{static_cast<int>(res.result_int()), std::string(res[http::field::content_type]), res.body()};
}

int metrics(const std::string& port, const std::string& metricsPort) {
  int fail = 0;
  auto check = [&](bool ok, const std::string& what) {
    std::cout << (ok ? "ok   " : "FAIL ") << what << std::endl;
    if (!ok) fail = 1;
  };
  auto scrape = [&](const char* when) {
    Fetched f = fetch(metricsPort, "/metrics");
    check(f.status == 200, std::string(when) + ": status " + std::to_string(f.status));
    check(f.type.rfind("text/plain; version=0.0.4", 0) == 0, std::string(when) + ": content type '" + f.type + "'");
    std::string error;
    auto samples = testsupport::parsePrometheus(f.body, error);
    check(error.empty() && !samples.empty(), std::string(when) + ": parses" + (error.empty() ? "" : " (" + error + ")"));
    if (!error.empty()) std::cout << f.body;
    return samples;
  };
  auto before = scrape("before");

  asio::io_context ioc;
  websocket::stream<tcp::socket> ws(connect(ioc, port));
  ws.handshake("127.0.0.1:" + port, "/ws");
  ws.binary(true);
  ws.write(asio::buffer(netproto::encode(netproto::ClientMessage{netproto::Hello{netproto::kProtocolVersion, "battle2d", "probe"}})));
  beast::flat_buffer buf;
  ws.read(buf);  // the welcome: the hello has been counted
  std::uint8_t junk[] = {0xc1};
  ws.write(asio::buffer(junk));
  // The malformed message has no answer: wait until the figures show it.
  std::map<std::string, double> after;
  const std::string malformed = "room_service_messages_dropped_total{cause=\"malformed\"}";
  for (auto until = Clock::now() + std::chrono::seconds(kWaitSeconds); Clock::now() < until;) {
    after = scrape("after");
    if (fail || after[malformed] > before[malformed]) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  auto grew = [&](const std::string& name, double by) {
    check(after[name] - before[name] >= by, name + " " + std::to_string(before[name]) + " -> " + std::to_string(after[name]));
  };
  grew("room_service_messages_in_total", 2);
  grew("room_service_messages_out_total", 1);
  grew(malformed, 1);
  grew("room_service_websocket_accepted_total", 1);
  check(after["room_service_peers"] >= 1, "room_service_peers " + std::to_string(after["room_service_peers"]));
  check(after["room_service_web_connections"] >= 1, "room_service_web_connections");
  ws.close(websocket::close_code::normal);
  return fail;
}

int get(const std::string& port, const std::string& target, bool gzip) {
  asio::io_context ioc;
  beast::tcp_stream stream(connect(ioc, port));
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (gzip) req += "Accept-Encoding: gzip, deflate\r\n";
  req += "\r\n";
  asio::write(stream.socket(), asio::buffer(req));
  beast::flat_buffer buf;
  http::response_parser<http::string_body> parser;
  parser.body_limit(256u << 20);
  http::read(stream, buf, parser);
  auto& res = parser.get();
  std::string type(res[http::field::content_type]);
  std::cout << res.result_int() << " " << (type.empty() ? "-" : type) << " " << res.body().size();
  if (res[http::field::content_encoding] == "gzip") std::cout << " gzip";
  std::cout << std::endl;
  return 0;
}

// The certificate is the test's own, made for this run: the probe checks the
// handshake, not who signed it.
asio::ssl::context clientTls() {
  asio::ssl::context ctx(asio::ssl::context::tls_client);
  ctx.set_verify_mode(asio::ssl::verify_none);
  return ctx;
}

template <class Stream>
int getOn(Stream& stream, const std::string& target, const std::vector<std::string>& headers) {
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& h : headers) req += h + "\r\n";
  req += "\r\n";
  asio::write(stream, asio::buffer(req));
  beast::flat_buffer buf;
  http::response_parser<http::string_body> parser;
  parser.body_limit(256u << 20);
  beast::error_code ec;
  http::read(stream, buf, parser, ec);
  if (ec) throw beast::system_error(ec);
  auto& res = parser.get();
  auto field = [&](http::field f) {
    auto v = res[f];
    return v.empty() ? std::string("-") : std::string(v);
  };
  std::cout << res.result_int() << " " << res.body().size() << "|" << field(http::field::etag) << "|"
            << field(http::field::cache_control) << "|" << field(http::field::vary) << "|"
            << field(http::field::content_encoding) << std::endl;
  return 0;
}

int getWithHeaders(bool tls, const std::string& port, const std::string& target, const std::vector<std::string>& headers) {
  asio::io_context ioc;
  if (!tls) {
    tcp::socket s = connect(ioc, port);
    return getOn(s, target, headers);
  }
  auto ctx = clientTls();
  beast::ssl_stream<tcp::socket> s(connect(ioc, port), ctx);
  s.handshake(asio::ssl::stream_base::client);
  return getOn(s, target, headers);
}

// One phone's connection through the relay: plain bytes in, TLS to the server out.
struct Relayed : std::enable_shared_from_this<Relayed> {
  Relayed(tcp::socket plain, asio::ssl::context& ctx) : phone(std::move(plain)), server(phone.get_executor(), ctx) {}
  void start(const tcp::endpoint& to) {
    auto self = shared_from_this();
    beast::get_lowest_layer(server).async_connect(to, [self](beast::error_code ec) {
      if (ec) return self->end();
      self->server.async_handshake(asio::ssl::stream_base::client, [self](beast::error_code ec) {
        if (ec) return self->end();
        self->pump(self->phone, self->server, self->up);
        self->pump(self->server, self->phone, self->down);
      });
    });
  }
  template <class From, class To>
  void pump(From& from, To& to, std::array<char, 16384>& buf) {
    auto self = shared_from_this();
    from.async_read_some(asio::buffer(buf), [self, &from, &to, &buf](beast::error_code ec, std::size_t n) {
      if (ec) return self->end();
      asio::async_write(to, asio::buffer(buf.data(), n), [self, &from, &to, &buf](beast::error_code ec, std::size_t) {
        if (ec) return self->end();
        self->pump(from, to, buf);
      });
    });
  }
  void end() {
    beast::error_code ignored;
    // The server's reset passed on as one: the phone sees its end even with unread bytes.
    phone.set_option(asio::socket_base::linger(true, 0), ignored);
    phone.close(ignored);
    beast::get_lowest_layer(server).close(ignored);
  }
  tcp::socket phone;
  beast::ssl_stream<tcp::socket> server;
  std::array<char, 16384> up{}, down{};
};

int tlsRelay(const std::string& port) {
  asio::io_context ioc;
  auto ctx = clientTls();
  tcp::endpoint to(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(port)));
  tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  std::cout << "relaying on 127.0.0.1:" << acceptor.local_endpoint().port() << " to TLS port " << port << std::endl;
  std::function<void()> next = [&] {
    acceptor.async_accept([&](beast::error_code ec, tcp::socket s) {
      if (!ec) std::make_shared<Relayed>(std::move(s), ctx)->start(to);
      next();
    });
  };
  next();
  ioc.run();
  return 0;
}

netproto::Bytes helloBytes(const char* nick) {
  return netproto::encode(netproto::ClientMessage{netproto::Hello{netproto::kProtocolVersion, "battle2d", nick}});
}

// Reads until a message of type T arrives (or the limit passes).
template <class T, class Ws>
bool readUntil(Ws& ws) {
  auto until = Clock::now() + std::chrono::seconds(kWaitSeconds);
  while (Clock::now() < until) {
    beast::flat_buffer buf;
    ws.read(buf);
    auto d = buf.cdata();
    auto m = netproto::decodeService(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(d.data()), d.size()));
    if (m && std::holds_alternative<T>(*m)) return true;
  }
  return false;
}

tcp::socket connectFrom(asio::io_context& ioc, const std::string& from, const std::string& port) {
  tcp::socket s(ioc);
  s.open(tcp::v4());
  s.bind(tcp::endpoint(asio::ip::make_address(from), 0));
  s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(port))));
  return s;
}

int slowloris(const std::string& port, int n, double seconds, bool tls) {
  n = std::min(n, 5000);
  seconds = std::min(seconds, 60.0);
  asio::io_context ioc;
  struct Slow {
    tcp::socket s;
    bool open = false;
    std::size_t at = 0;  // the next byte of its request
  };
  std::vector<std::unique_ptr<Slow>> conns;
  for (int i = 0; i < n; ++i) conns.push_back(std::make_unique<Slow>(Slow{tcp::socket(ioc)}));
  const std::string request = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nX-Padding: ";
  int served = 0, tries = 0;
  std::size_t held = 0;
  auto start = Clock::now();
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    std::size_t open = 0;
    for (auto& c : conns) {
      beast::error_code ec;
      if (!c->open) {
        c->s = tcp::socket(ioc);
        c->s.open(tcp::v4(), ec);
        if (!ec) c->s.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), ec);
        if (!ec) c->s.non_blocking(true, ec);
        if (!ec) {
          c->s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(port))), ec);
          if (ec == asio::error::would_block || ec == asio::error::in_progress) ec = {};
        }
        c->open = !ec;
        c->at = 0;
        continue;
      }
      char b = request[std::min(c->at++, request.size() - 1)];
      asio::write(c->s, asio::buffer(&b, 1), ec);
      // A cut connection reads as closed or reset: reopened on the next round.
      char sink[64];
      c->s.read_some(asio::buffer(sink), ec);
      if (ec && ec != asio::error::would_block) {
        c->s.close(ec);
        c->open = false;
      } else {
        ++open;
      }
    }
    held = std::max(held, open);
    // Another address's page load, bounded by its own short wait.
    ++tries;
    try {
      asio::io_context other;
      beast::tcp_stream st(connectFrom(other, "127.0.0.2", port));
      st.expires_after(std::chrono::seconds(5));
      std::string req = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
      beast::flat_buffer buf;
      http::response<http::string_body> res;
      if (tls) {
        auto ctx = clientTls();
        beast::ssl_stream<beast::tcp_stream> ts(std::move(st), ctx);
        ts.handshake(asio::ssl::stream_base::client);
        asio::write(ts, asio::buffer(req));
        http::read(ts, buf, res);
      } else {
        asio::write(st.socket(), asio::buffer(req));
        http::read(st, buf, res);
      }
      if (res.result_int() == 200 || res.result_int() == 404) ++served;
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::cout << "others served " << served << " of " << tries << ", attack held " << held << " at most" << std::endl;
  return served == tries ? 0 : 1;
}

int pingflood(const std::string& port, double seconds) {
  seconds = std::min(seconds, 30.0);
  asio::io_context ioc;
  websocket::stream<tcp::socket> ws(connect(ioc, port));
  ws.handshake("127.0.0.1:" + port, "/ws");
  ws.binary(true);
  ws.write(asio::buffer(helloBytes("pinger")));
  readUntil<netproto::Welcome>(ws);
  // Pongs are not read: the pings go out as fast as the socket takes them.
  std::uint64_t sent = 0;
  bool dropped = false;
  auto start = Clock::now();
  // Error codes here too: being cut mid-write is how this ends when the server is right.
  beast::error_code ec;
  while (!ec && Clock::now() - start < std::chrono::duration<double>(seconds)) {
    ws.ping({}, ec);
    if (!ec) ++sent;
  }
  dropped = static_cast<bool>(ec);
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::cout << "pings sent " << sent << " in " << s << " s, " << (dropped ? "dropped" : "not dropped") << std::endl;
  return 0;
}

int slowread(const std::string& port, int readers, double seconds) {
  readers = std::min(readers, 60);
  seconds = std::min(seconds, 30.0);
  asio::io_context ioc;
  using Ws = websocket::stream<tcp::socket>;
  std::vector<std::unique_ptr<Ws>> senders, slow;
  int rooms = (readers + 14) / 15;
  for (int r = 0; r < rooms; ++r) {
    auto ws = std::make_unique<Ws>(connect(ioc, port));
    ws->handshake("127.0.0.1:" + port, "/ws");
    ws->binary(true);
    ws->write(asio::buffer(helloBytes("sender")));
    readUntil<netproto::Welcome>(*ws);
    std::string name = "slow " + std::to_string(r);
    ws->write(asio::buffer(netproto::encode(netproto::ClientMessage{netproto::CreateRoom{name, 16, true, true, {}}})));
    readUntil<netproto::JoinedRoom>(*ws);
    for (int i = 0; i < 15 && static_cast<int>(slow.size()) < readers; ++i) {
      auto rd = std::make_unique<Ws>(connect(ioc, port));
      rd->handshake("127.0.0.1:" + port, "/ws");
      rd->binary(true);
      rd->write(asio::buffer(helloBytes("reader")));
      readUntil<netproto::Welcome>(*rd);
      rd->write(asio::buffer(netproto::encode(netproto::ClientMessage{netproto::JoinRoom{name}})));
      readUntil<netproto::JoinedRoom>(*rd);
      // From here on it reads nothing.
      beast::error_code ignored;
      rd->next_layer().set_option(asio::socket_base::receive_buffer_size(4096), ignored);
      slow.push_back(std::move(rd));
    }
    senders.push_back(std::move(ws));
  }
  // Calls of 7 kB each to the others, as a msgpack array of one binary.
  netproto::Call call;
  call.viewId = netproto::kViewsPerActor + 1;  // a view of actor 1, the room's creator
  call.target = netproto::CallTarget::Others;
  call.method = "RPC_Flood";
  call.args.bytes = {0x91, 0xc5, 0x1b, 0x58};
  call.args.bytes.resize(4 + 7000, 0x42);
  netproto::Bytes bytes = netproto::encode(netproto::ClientMessage{call});
  std::uint64_t sent = 0;
  auto start = Clock::now();
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    for (auto& s : senders) {
      beast::error_code ec;
      s->write(asio::buffer(bytes), ec);
      if (!ec) ++sent;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(3300));
  }
  // Still reading nothing, the readers wait for the server to end them: a hang-up
  // shows even with their unread bytes in front of it.
  std::size_t cut = 0;
  for (auto until = Clock::now() + std::chrono::seconds(kWaitSeconds); Clock::now() < until;) {
    cut = 0;
    for (auto& r : slow) {
      pollfd p{r->next_layer().native_handle(), POLLRDHUP, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) ++cut;
    }
    if (cut == slow.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::cout << "calls sent " << sent << " to " << slow.size() << " readers in " << rooms << " rooms; the server cut "
            << cut << " of them" << std::endl;
  return cut == slow.size() ? 0 : 1;
}

int lostLink(const std::string& port) {
  asio::io_context ioc;
  using Ws = websocket::stream<tcp::socket>;
  auto join = [&](const char* nick, auto msg) {
    auto ws = std::make_unique<Ws>(connect(ioc, port));
    ws->handshake("127.0.0.1:" + port, "/ws");
    ws->binary(true);
    ws->write(asio::buffer(helloBytes(nick)));
    if (!readUntil<netproto::Welcome>(*ws)) throw std::runtime_error("no welcome");
    ws->write(asio::buffer(netproto::encode(netproto::ClientMessage{msg})));
    if (!readUntil<netproto::JoinedRoom>(*ws)) throw std::runtime_error("not in the room");
    return ws;
  };
  auto a = join("stays", netproto::CreateRoom{"lost link", 2, true, true, {}});
  auto b = join("goes", netproto::JoinRoom{"lost link"});
  auto start = Clock::now();
  // From here b neither reads nor writes: its link is as dead as one in a tunnel. a keeps
  // reading (its reads answer the server's pings) until it hears that b left.
  auto until = start + std::chrono::seconds(kWaitSeconds);
  while (Clock::now() < until) {
    beast::flat_buffer buf;
    a->read(buf);
    auto d = buf.cdata();
    auto m = netproto::decodeService(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(d.data()), d.size()));
    if (m && std::holds_alternative<netproto::PlayerLeft>(*m)) {
      double s = std::chrono::duration<double>(Clock::now() - start).count();
      bool kept = std::get<netproto::PlayerLeft>(*m).inactive;
      std::cout << "the other left after " << s << " s" << (kept ? ", keeping its place" : ", its place gone") << std::endl;
      return kept ? 0 : 1;
    }
  }
  std::cout << "the other never left" << std::endl;
  return 1;
}

int peers(const std::string& port, const std::string& from, int n, const char* xff) {
  n = std::min(n, 100);
  asio::io_context ioc;
  std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> held;
  int welcomed = 0;
  std::vector<std::string> sources;
  for (std::size_t at = 0; at <= from.size();) {
    auto comma = std::min(from.find(',', at), from.size());
    sources.push_back(from.substr(at, comma - at));
    at = comma + 1;
  }
  for (int i = 1; i <= n; ++i) {
    std::string header;
    if (xff) {
      header = xff;
      if (auto at = header.find("%d"); at != std::string::npos) header.replace(at, 2, std::to_string(i));
    }
    try {
      const std::string& source = sources[static_cast<std::size_t>(i - 1) % sources.size()];
      auto ws = std::make_unique<websocket::stream<tcp::socket>>(connectFrom(ioc, source, port));
      ws->set_option(websocket::stream_base::timeout{std::chrono::seconds(kWaitSeconds), websocket::stream_base::none(), false});
      if (xff)
        ws->set_option(websocket::stream_base::decorator(
            [header](websocket::request_type& req) { req.set("X-Forwarded-For", header); }));
      ws->handshake("127.0.0.1:" + port, "/ws");
      ws->binary(true);
      ws->write(asio::buffer(helloBytes("probe")));
      // The service answers a hello with its welcome or its refusal, nothing else first.
      beast::flat_buffer buf;
      ws->read(buf);
      auto d = buf.cdata();
      auto m = netproto::decodeService(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(d.data()), d.size()));
      if (m && std::holds_alternative<netproto::Welcome>(*m)) {
        ++welcomed;
        held.push_back(std::move(ws));
      }
    } catch (const std::exception&) {
      // Refused at the upgrade, or closed: not welcomed.
    }
  }
  std::cout << "welcomed " << welcomed << " of " << n << std::endl;
  return 0;
}

int certSubject(const std::string& port) {
  asio::io_context ioc;
  auto ctx = clientTls();
  beast::ssl_stream<tcp::socket> s(connect(ioc, port), ctx);
  s.handshake(asio::ssl::stream_base::client);
  X509* cert = SSL_get1_peer_certificate(s.native_handle());
  if (!cert) {
    std::cout << "no certificate" << std::endl;
    return 1;
  }
  char name[256] = "";
  X509_NAME_oneline(X509_get_subject_name(cert), name, sizeof name);
  X509_free(cert);
  std::cout << name << std::endl;
  return 0;
}

// Waits until the server ends the connection (any read error) or the limit passes.
bool waitClosed(asio::io_context& ioc, tcp::socket& s) {
  bool closed = false;
  std::array<char, 4096> sink;
  std::function<void()> readMore = [&] {
    s.async_read_some(asio::buffer(sink), [&](beast::error_code ec, std::size_t) {
      if (ec) closed = true;
      else readMore();
    });
  };
  readMore();
  asio::steady_timer timer(ioc, std::chrono::seconds(kWaitSeconds));
  timer.async_wait([&](beast::error_code) {});
  while (!closed && ioc.run_one()) {
    if (timer.expiry() <= asio::steady_timer::clock_type::now()) break;
  }
  return closed;
}

int hostile(const std::string& port, const std::string& kind) {
  asio::io_context ioc;
  auto start = Clock::now();
  bool closed = false;
  auto report = [&] {
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (closed) std::cout << kind << ": dropped after " << s << " s" << std::endl;
    else std::cout << kind << ": still connected after " << s << " s" << std::endl;
    return closed ? 0 : 1;
  };
  try {
    if (kind == "silent" || kind == "tls-partial") {
      // A connection that says nothing, or the first bytes of a TLS hello and no more:
      // only the server's deadline ends it.
      tcp::socket s = connect(ioc, port);
      if (kind == "tls-partial") {
        static const std::uint8_t head[] = {0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00};
        asio::write(s, asio::buffer(head));
      }
      closed = waitClosed(ioc, s);
      return report();
    }
    if (kind == "garbage" || kind == "unfinished") {
      tcp::socket s = connect(ioc, port);
      // A TLS hello where HTTP was expected, then junk; or an upgrade request that stops.
      static const char junk[] = "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 not http at all\r\n\r\n";
      std::string bytes = kind == "garbage" ? std::string(junk, sizeof junk - 1)
                                            : std::string("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n");
      asio::write(s, asio::buffer(bytes));
      closed = waitClosed(ioc, s);
      return report();
    }
    websocket::stream<tcp::socket> ws(connect(ioc, port));
    ws.handshake("127.0.0.1:" + port, "/ws");
    ws.binary(true);
    // Error codes, not exceptions: the server cutting this peer mid-write is the
    // expected end here, and a throw out of Beast's write mid-frame has been seen to
    // abort in the unwinder rather than reach a handler.
    beast::error_code ec;
    if (kind == "oversized") {
      std::vector<std::uint8_t> big(64 * 1024, 0x90);
      ws.write(asio::buffer(big), ec);
    } else if (kind == "text") {
      ws.text(true);
      ws.write(asio::buffer(std::string("[0, 1, \"battle2d\", \"x\"]")), ec);
    } else if (kind == "bad-frames") {
      // An unmasked frame with a reserved opcode: no client may send that.
      std::uint8_t frame[] = {0x83, 0x05, 'h', 'e', 'l', 'l', 'o'};
      asio::write(ws.next_layer(), asio::buffer(frame), ec);
    } else if (kind == "malformed") {
      std::uint8_t junk[] = {0xc1, 0xff, 0x00, 0x13};
      for (int i = 0; i < 200 && !ec; ++i) ws.write(asio::buffer(junk), ec);
    } else if (kind == "flood") {
      auto hello = netproto::encode(netproto::ClientMessage{netproto::Hello{netproto::kProtocolVersion, "battle2d", "flood"}});
      ws.write(asio::buffer(hello), ec);
      auto lobby = netproto::encode(netproto::ClientMessage{netproto::LeaveLobby{}});
      for (int i = 0; i < 20000 && !ec; ++i) ws.write(asio::buffer(lobby), ec);
    } else {
      std::cerr << "unknown kind " << kind << "\n";
      return 2;
    }
    if (ec) {
      // The server cut the connection while this side was still writing.
      closed = true;
      return report();
    }
    closed = waitClosed(ioc, ws.next_layer());
    return report();
  } catch (const std::exception& e) {
    std::cerr << kind << ": " << e.what() << "\n";
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A server that cuts a hostile peer mid-write must show here as a failed write, not
  // kill the probe before it can say the peer was dropped.
  std::signal(SIGPIPE, SIG_IGN);
  bool tls = argc > 1 && std::string(argv[1]) == "--tls";
  if (tls) {
    --argc;
    ++argv;
  }
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "get" && argc >= 4) {
    try {
      return getWithHeaders(tls, argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    } catch (const std::exception& e) {
      std::cerr << "get: " << e.what() << "\n";
      return 2;
    }
  }
  if (cmd == "http" && argc >= 4) {
    try {
      return get(argv[2], argv[3], argc > 4 && std::string(argv[4]) == "gzip");
    } catch (const std::exception& e) {
      std::cerr << "http: " << e.what() << "\n";
      return 2;
    }
  }
  if (cmd == "hostile" && argc == 4) return hostile(argv[2], argv[3]);
  try {
    if (cmd == "tls-relay" && argc == 3) return tlsRelay(argv[2]);
    if (cmd == "cert" && argc == 3) return certSubject(argv[2]);
    if (cmd == "peers" && (argc == 5 || argc == 6))
      return peers(argv[2], argv[3], std::stoi(argv[4]), argc == 6 ? argv[5] : nullptr);
    if (cmd == "slowloris" && argc == 5) return slowloris(argv[2], std::stoi(argv[3]), std::stod(argv[4]), tls);
    if (cmd == "lost-link" && argc == 3) return lostLink(argv[2]);
    if (cmd == "pingflood" && argc == 4) return pingflood(argv[2], std::stod(argv[3]));
    if (cmd == "slowread" && argc == 5) return slowread(argv[2], std::stoi(argv[3]), std::stod(argv[4]));
  } catch (const std::exception& e) {
    std::cerr << cmd << ": " << e.what() << "\n";
    return 2;
  }
  if (cmd == "metrics" && (argc == 3 || argc == 4)) {
    try {
      return metrics(argv[2], argv[argc - 1]);
    } catch (const std::exception& e) {
      std::cerr << "metrics: " << e.what() << "\n";
      return 2;
    }
  }
  std::cerr << "usage: web_probe http PORT TARGET [gzip] | web_probe hostile PORT KIND | web_probe metrics PORT\n";
  return 2;
}
