#include "server/metrics.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "server/enet_server.h"
#include "server/workers.h"

namespace server {

MetricsSnapshot takeSnapshot(EnetServer& server, double seconds) {
  MetricsSnapshot s;
  s.service = server.service().stats();
  s.web = server.webStats();
  s.hasWeb = server.servesWeb();
  s.seconds = seconds;
  return s;
}

MetricsSnapshot takeSnapshot(const Workers& workers, double seconds) {
  MetricsSnapshot s;
  s.service = workers.stats();
  s.web = workers.webStats();
  s.hasWeb = workers.servesWeb();
  s.seconds = seconds;
  return s;
}

void addSnapshot(MetricsSnapshot& a, const MetricsSnapshot& b) {
  a.service += b.service;
  a.web += b.web;
  a.hasWeb = a.hasWeb || b.hasWeb;
}

ServiceStats& operator+=(ServiceStats& a, const ServiceStats& b) {
  a.messagesIn += b.messagesIn;
  a.messagesOut += b.messagesOut;
  a.malformed += b.malformed;
  a.oversized += b.oversized;
  a.rateLimited += b.rateLimited;
  a.refused += b.refused;
  a.refusedFull += b.refusedFull;
  a.refusedAddress += b.refusedAddress;
  a.refusedNoHello += b.refusedNoHello;
  a.refusedBadHello += b.refusedBadHello;
  a.dropped += b.dropped;
  a.statesRejected += b.statesRejected;
  a.spawnsRejected += b.spawnsRejected;
  a.callsRelayed += b.callsRelayed;
  a.statesRelayed += b.statesRelayed;
  a.peers += b.peers;
  a.rooms += b.rooms;
  a.players += b.players;
  return a;
}

WebStats& operator+=(WebStats& a, const WebStats& b) {
  a.httpRequests += b.httpRequests;
  a.httpServed += b.httpServed;
  a.httpNotModified += b.httpNotModified;
  a.httpNotFound += b.httpNotFound;
  a.httpRefused += b.httpRefused;
  a.wsAccepted += b.wsAccepted;
  a.wsDropped += b.wsDropped;
  a.handshakeTimeouts += b.handshakeTimeouts;
  a.badRequests += b.badRequests;
  a.oversized += b.oversized;
  a.textFrames += b.textFrames;
  a.protocolErrors += b.protocolErrors;
  a.tooSlow += b.tooSlow;
  a.idleTimeouts += b.idleTimeouts;
  a.overRate += b.overRate;
  a.refusedAddress += b.refusedAddress;
  a.acceptPauses += b.acceptPauses;
  a.connections += b.connections;
  return a;
}

namespace {

// Refusals the service gave no cause for (none today; a new kind shows here).
std::uint64_t otherRefusals(const ServiceStats& s) {
  std::uint64_t known = s.refusedFull + s.refusedAddress + s.refusedNoHello + s.refusedBadHello;
  return s.refused > known ? s.refused - known : 0;
}

// A counter's growth; a counter that went back (a restarted worker) counts from zero.
std::uint64_t grown(std::uint64_t before, std::uint64_t now) { return now >= before ? now - before : now; }

void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& out, const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n > 0) out.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

}  // namespace

std::string summaryLine(const MetricsSnapshot& before, const MetricsSnapshot& now) {
  const ServiceStats& a = before.service;
  const ServiceStats& b = now.service;
  double dt = now.seconds - before.seconds;
  auto perSecond = [&](std::uint64_t x, std::uint64_t y) { return dt > 0 ? static_cast<double>(grown(x, y)) / dt : 0.0; };
  auto d = [](std::uint64_t x, std::uint64_t y) { return static_cast<unsigned long long>(grown(x, y)); };
  std::string line;
  append(line, "stats: %zu players, %zu rooms, %zu peers; %.0f messages in/s, %.0f out/s", b.players, b.rooms, b.peers,
         perSecond(a.messagesIn, b.messagesIn), perSecond(a.messagesOut, b.messagesOut));
  append(line, "; dropped %llu malformed, %llu oversized, %llu over the rate; %llu peers dropped", d(a.malformed, b.malformed),
         d(a.oversized, b.oversized), d(a.rateLimited, b.rateLimited), d(a.dropped, b.dropped));
  append(line, "; refused %llu (%llu full, %llu per address, %llu no hello, %llu bad hello, %llu other)",
         d(a.refused, b.refused), d(a.refusedFull, b.refusedFull), d(a.refusedAddress, b.refusedAddress),
         d(a.refusedNoHello, b.refusedNoHello), d(a.refusedBadHello, b.refusedBadHello),
         d(otherRefusals(a), otherRefusals(b)));
  if (now.hasWeb) {
    const WebStats& v = before.web;
    const WebStats& w = now.web;
    append(line, "; web %zu connections, %llu requests, %llu WebSocket peers, %llu dropped", w.connections,
           d(v.httpRequests, w.httpRequests), d(v.wsAccepted, w.wsAccepted), d(v.wsDropped, w.wsDropped));
  }
  return line;
}

std::string prometheusText(const MetricsSnapshot& snap) {
  std::string out;
  auto family = [&](const char* name, const char* type, const char* help) {
    append(out, "# HELP %s %s\n# TYPE %s %s\n", name, help, name, type);
  };
  auto sample = [&](const char* name, const char* labels, unsigned long long value) {
    if (labels && *labels) append(out, "%s{%s} %llu\n", name, labels, value);
    else append(out, "%s %llu\n", name, value);
  };
  auto one = [&](const char* name, const char* type, const char* help, unsigned long long value) {
    family(name, type, help);
    sample(name, nullptr, value);
  };
  const ServiceStats& s = snap.service;
  one("room_service_peers", "gauge", "Connections open now.", s.peers);
  one("room_service_rooms", "gauge", "Rooms open now.", s.rooms);
  one("room_service_players", "gauge", "Active players in rooms now.", s.players);
  one("room_service_messages_in_total", "counter", "Messages received from peers.", s.messagesIn);
  one("room_service_messages_out_total", "counter", "Messages sent to peers.", s.messagesOut);
  family("room_service_messages_dropped_total", "counter", "Messages dropped, by cause.");
  sample("room_service_messages_dropped_total", "cause=\"malformed\"", s.malformed);
  sample("room_service_messages_dropped_total", "cause=\"oversized\"", s.oversized);
  sample("room_service_messages_dropped_total", "cause=\"rate\"", s.rateLimited);
  one("room_service_peers_dropped_total", "counter", "Connections the service ended for breaking its limits.",
      s.dropped);
  family("room_service_peers_refused_total", "counter", "Connections refused, by cause.");
  sample("room_service_peers_refused_total", "cause=\"full\"", s.refusedFull);
  sample("room_service_peers_refused_total", "cause=\"address\"", s.refusedAddress);
  sample("room_service_peers_refused_total", "cause=\"no_hello\"", s.refusedNoHello);
  sample("room_service_peers_refused_total", "cause=\"bad_hello\"", s.refusedBadHello);
  sample("room_service_peers_refused_total", "cause=\"other\"", otherRefusals(s));
  one("room_service_calls_relayed_total", "counter", "Calls relayed.", s.callsRelayed);
  one("room_service_states_relayed_total", "counter", "State messages relayed.", s.statesRelayed);
  one("room_service_states_rejected_total", "counter", "State messages for views the sender does not own.",
      s.statesRejected);
  one("room_service_spawns_rejected_total", "counter", "Spawns refused.", s.spawnsRejected);
  if (snap.hasWeb) {
    const WebStats& w = snap.web;
    one("room_service_web_connections", "gauge", "TCP connections open now, HTTP and WebSocket.", w.connections);
    one("room_service_http_requests_total", "counter", "HTTP requests read.", w.httpRequests);
    family("room_service_http_responses_total", "counter", "HTTP answers to file requests, by result.");
    sample("room_service_http_responses_total", "result=\"served\"", w.httpServed);
    sample("room_service_http_responses_total", "result=\"not_modified\"", w.httpNotModified);
    sample("room_service_http_responses_total", "result=\"not_found\"", w.httpNotFound);
    sample("room_service_http_responses_total", "result=\"refused\"", w.httpRefused);
    one("room_service_websocket_accepted_total", "counter", "WebSocket peers accepted.", w.wsAccepted);
    one("room_service_websocket_dropped_total", "counter", "WebSocket peers dropped.", w.wsDropped);
    family("room_service_web_errors_total", "counter", "TCP connections ended for a fault, by cause.");
    sample("room_service_web_errors_total", "cause=\"handshake_timeout\"", w.handshakeTimeouts);
    sample("room_service_web_errors_total", "cause=\"bad_request\"", w.badRequests);
    sample("room_service_web_errors_total", "cause=\"oversized\"", w.oversized);
    sample("room_service_web_errors_total", "cause=\"text_frame\"", w.textFrames);
    sample("room_service_web_errors_total", "cause=\"protocol\"", w.protocolErrors);
    sample("room_service_web_errors_total", "cause=\"too_slow\"", w.tooSlow);
    sample("room_service_web_errors_total", "cause=\"idle\"", w.idleTimeouts);
    sample("room_service_web_errors_total", "cause=\"over_rate\"", w.overRate);
    sample("room_service_web_errors_total", "cause=\"address_full\"", w.refusedAddress);
    sample("room_service_web_errors_total", "cause=\"out_of_descriptors\"", w.acceptPauses);
  }
  return out;
}

}  // namespace server
