/*
 * Turns the counters of the room service and its web side into sums, a log line and Prometheus
 * text. takeSnapshot copies the counters together with a time. Two tables of Figure rows, one for
 * each stats type, then drive the += operators, prometheusText and webTotalsLine, so these work
 * from one list of fields. summaryLine names its fields by hand instead, and compares two
 * snapshots where the others read one. Text grows through append, and no state is kept between
 * calls.
 */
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
  // Kept apart from the web counters so that the reports can leave the web part out altogether
  // when nothing is served, rather than print a row of zeros.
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

// Gauges are summed like counters: services with 3 and 4 rooms open give 7. One service with a web
// side is enough for the sum to show the web figures.
void addSnapshot(MetricsSnapshot& a, const MetricsSnapshot& b) {
  a.service += b.service;
  a.web += b.web;
  a.hasWeb = a.hasWeb || b.hasWeb;
}

namespace {

// Refusals the service gave no cause for (none today; a new kind shows here).
std::uint64_t otherRefusals(const ServiceStats& s) {
  // The total less the named causes: 9 refused with causes adding up to 7 leaves 2 for "other".
  // The numbers are unsigned, so a total below the sum of its causes must give 0 here, as the
  // subtraction would wrap round to a huge value.
  std::uint64_t known = s.refusedFull + s.refusedAddress + s.refusedNoHello + s.refusedBadHello;
  return s.refused > known ? s.refused - known : 0;
}

// A counter's growth; a counter that went back (a restarted worker) counts from zero.
std::uint64_t grown(std::uint64_t before, std::uint64_t now) { return now >= before ? now - before : now; }

// Declared apart from its body because GCC takes the attribute on a declaration, not on a
// definition written this way. It has the compiler check the values, from parameter 3 on, against
// the format in parameter 2.
void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& out, const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, which can exceed the buffer; the
  // cap keeps the copy within the 511 characters really written. A longer text is cut, so long
  // output is built from several calls. A negative result, an error, adds nothing.
  if (n > 0) out.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

// Every figure once: how several services' figures add up and how Prometheus shows
// them. A family's help goes with its first sample; a figure without a family is only
// added up (the summary line reads it), one without a field is worked out of the others.
template <class Stats>
struct Figure {
  const char* family;
  const char* label;  // "cause=\"...\"" and the like; empty for a family of one
  const char* type;
  // Null on the later rows of a family. HELP and TYPE are written where this is set, so the rows
  // of one family must stay together with the one carrying the help first.
  const char* help;
  std::uint64_t Stats::*count = nullptr;
  // Gauges are std::size_t in the stats and counters std::uint64_t, hence two kinds of member
  // pointer; a row sets one of them, or derived.
  std::size_t Stats::*gauge = nullptr;
  std::uint64_t (*derived)(const Stats&) = nullptr;
  const char* words = nullptr;  // what the final log line calls it; nullptr: not there

  unsigned long long of(const Stats& s) const {
    // Tried in this order, and derived is called unchecked, so a row with neither pointer must
    // have it. The return type is the one %llu expects, whatever std::uint64_t is on the platform.
    if (count) return s.*count;
    if (gauge) return s.*gauge;
    return derived(s);
  }
  void add(Stats& a, const Stats& b) const {
    // Derived figures are left alone, since they follow from the summed fields. With 5 refused of
    // which 3 are known, plus 4 of which 4 are known, the sums are 9 and 7, and the figure worked
    // out from them is 2.
    if (count) a.*count += b.*count;
    if (gauge) a.*gauge += b.*gauge;
  }
};

using S = ServiceStats;
using W = WebStats;
// A field of ServiceStats is summed by += only if a row here names it, so a new counter needs its
// row even when it is not to be exported. That is why the refused total has a row without a
// family: otherRefusals needs it summed, while Prometheus gets the split by cause.
const Figure<S> kServiceFigures[] = {
    {"room_service_peers", "", "gauge", "Connections open now.", nullptr, &S::peers},
    {"room_service_rooms", "", "gauge", "Rooms open now.", nullptr, &S::rooms},
    {"room_service_players", "", "gauge", "Active players in rooms now.", nullptr, &S::players},
    {"room_service_messages_in_total", "", "counter", "Messages received from peers.", &S::messagesIn},
    {"room_service_messages_out_total", "", "counter", "Messages sent to peers.", &S::messagesOut},
    {"room_service_messages_dropped_total", "cause=\"malformed\"", "counter", "Messages dropped, by cause.", &S::malformed},
    {"room_service_messages_dropped_total", "cause=\"oversized\"", "counter", nullptr, &S::oversized},
    {"room_service_messages_dropped_total", "cause=\"rate\"", "counter", nullptr, &S::rateLimited},
    {"room_service_peers_dropped_total", "", "counter", "Connections the service ended for breaking its limits.",
     &S::dropped},
    {nullptr, "", "counter", nullptr, &S::refused},
    {"room_service_peers_refused_total", "cause=\"full\"", "counter", "Connections refused, by cause.", &S::refusedFull},
    {"room_service_peers_refused_total", "cause=\"address\"", "counter", nullptr, &S::refusedAddress},
    {"room_service_peers_refused_total", "cause=\"no_hello\"", "counter", nullptr, &S::refusedNoHello},
    {"room_service_peers_refused_total", "cause=\"bad_hello\"", "counter", nullptr, &S::refusedBadHello},
    {"room_service_peers_refused_total", "cause=\"other\"", "counter", nullptr, nullptr, nullptr, &otherRefusals},
    {"room_service_peers_idle_closed_total", "", "counter",
     "Greeted connections outside a room closed for saying nothing too long.", &S::idleClosed},
    {"room_service_calls_relayed_total", "", "counter", "Calls relayed.", &S::callsRelayed},
    {"room_service_states_relayed_total", "", "counter", "State messages relayed.", &S::statesRelayed},
    {"room_service_states_rejected_total", "", "counter", "State messages for views the sender does not own.",
     &S::statesRejected},
    {"room_service_spawns_rejected_total", "", "counter", "Spawns refused.", &S::spawnsRejected},
};
// The same rule holds for WebStats. The last text of a row is its wording in webTotalsLine, which
// follows the order of this table; connections has none, being a gauge and not a total.
const Figure<W> kWebFigures[] = {
    {"room_service_web_connections", "", "gauge", "TCP connections open now, HTTP and WebSocket.", nullptr,
     &W::connections},
    {"room_service_http_requests_total", "", "counter", "HTTP requests read.", &W::httpRequests, nullptr, nullptr,
     "requests"},
    {"room_service_http_responses_total", "result=\"served\"", "counter", "HTTP answers to file requests, by result.",
     &W::httpServed, nullptr, nullptr, "files served"},
    {"room_service_http_responses_total", "result=\"not_modified\"", "counter", nullptr, &W::httpNotModified, nullptr,
     nullptr, "not modified"},
    {"room_service_http_responses_total", "result=\"not_found\"", "counter", nullptr, &W::httpNotFound, nullptr, nullptr,
     "not found"},
    {"room_service_http_responses_total", "result=\"refused\"", "counter", nullptr, &W::httpRefused, nullptr, nullptr,
     "refused"},
    {"room_service_websocket_accepted_total", "", "counter", "WebSocket peers accepted.", &W::wsAccepted, nullptr,
     nullptr, "WebSocket peers"},
    {"room_service_websocket_dropped_total", "", "counter", "WebSocket peers dropped.", &W::wsDropped, nullptr, nullptr,
     "WebSocket peers dropped"},
    {"room_service_web_errors_total", "cause=\"handshake_timeout\"", "counter",
     "TCP connections ended for a fault, by cause.", &W::handshakeTimeouts, nullptr, nullptr, "handshake timeouts"},
    {"room_service_web_errors_total", "cause=\"bad_request\"", "counter", nullptr, &W::badRequests, nullptr, nullptr,
     "bad requests"},
    {"room_service_web_errors_total", "cause=\"oversized\"", "counter", nullptr, &W::oversized, nullptr, nullptr,
     "oversized"},
    {"room_service_web_errors_total", "cause=\"text_frame\"", "counter", nullptr, &W::textFrames, nullptr, nullptr,
     "text frames"},
    {"room_service_web_errors_total", "cause=\"protocol\"", "counter", nullptr, &W::protocolErrors, nullptr, nullptr,
     "protocol errors"},
    {"room_service_web_errors_total", "cause=\"too_slow\"", "counter", nullptr, &W::tooSlow, nullptr, nullptr,
     "too slow"},
    {"room_service_web_errors_total", "cause=\"idle\"", "counter", nullptr, &W::idleTimeouts, nullptr, nullptr,
     "silent"},
    {"room_service_web_errors_total", "cause=\"over_rate\"", "counter", nullptr, &W::overRate, nullptr, nullptr,
     "over the rate"},
    {"room_service_web_errors_total", "cause=\"address_full\"", "counter", nullptr, &W::refusedAddress, nullptr,
     nullptr, "refused per address"},
    {"room_service_web_errors_total", "cause=\"out_of_descriptors\"", "counter", nullptr, &W::acceptPauses, nullptr,
     nullptr, "accepts put off out of descriptors"},
    {"room_service_web_forwarded_errors_total", "cause=\"missing\"", "counter",
     "Requests from a trusted proxy counted under the proxy's address: no X-Forwarded-For, or a malformed one.",
     &W::forwardedMissing, nullptr, nullptr, "forwarded without a header"},
    {"room_service_web_forwarded_errors_total", "cause=\"malformed\"", "counter", nullptr, &W::forwardedMalformed,
     nullptr, nullptr, "forwarded with a malformed header"},
};

// N is deduced from the table, so rows can be added or removed without a count to keep in step.
template <class Stats, std::size_t N>
void addAll(const Figure<Stats> (&figures)[N], Stats& a, const Stats& b) {
  for (auto& f : figures) f.add(a, b);
}

template <class Stats, std::size_t N>
void exposition(std::string& out, const Figure<Stats> (&figures)[N], const Stats& s) {
  for (auto& f : figures) {
    // Skips rows that are there only to be summed.
    if (!f.family) continue;
    if (f.help) append(out, "# HELP %s %s\n# TYPE %s %s\n", f.family, f.help, f.family, f.type);
    // A sample without labels is written without braces: "room_service_rooms 7", against
    // "room_service_peers_refused_total{cause="full"} 2".
    if (*f.label) append(out, "%s{%s} %llu\n", f.family, f.label, f.of(s));
    else append(out, "%s %llu\n", f.family, f.of(s));
  }
}

}  // namespace

ServiceStats& operator+=(ServiceStats& a, const ServiceStats& b) {
  addAll(kServiceFigures, a, b);
  return a;
}

WebStats& operator+=(WebStats& a, const WebStats& b) {
  addAll(kWebFigures, a, b);
  return a;
}

// Gauges come from now alone; everything else is the growth since before. With 1000 messages in at
// 10 seconds and 1500 at 15, the line says 100 messages in/s. Each kind of drop and refusal is a
// plain count for the interval, not a rate.
std::string summaryLine(const MetricsSnapshot& before, const MetricsSnapshot& now) {
  const ServiceStats& a = before.service;
  const ServiceStats& b = now.service;
  double dt = now.seconds - before.seconds;
  // Two snapshots with the same time, or in the wrong order, give a rate of 0 instead of a
  // division by zero or a negative rate.
  auto perSecond = [&](std::uint64_t x, std::uint64_t y) { return dt > 0 ? static_cast<double>(grown(x, y)) / dt : 0.0; };
  auto d = [](std::uint64_t x, std::uint64_t y) { return static_cast<unsigned long long>(grown(x, y)); };
  std::string line;
  append(line, "stats: %zu players, %zu rooms, %zu peers; %.0f messages in/s, %.0f out/s", b.players, b.rooms, b.peers,
         perSecond(a.messagesIn, b.messagesIn), perSecond(a.messagesOut, b.messagesOut));
  append(line, "; dropped %llu malformed, %llu oversized, %llu over the rate; %llu peers dropped", d(a.malformed, b.malformed),
         d(a.oversized, b.oversized), d(a.rateLimited, b.rateLimited), d(a.dropped, b.dropped));
  // The "other" figure is worked out for each snapshot first and the two results are then
  // compared, as no field holds it.
  append(line, "; refused %llu (%llu full, %llu per address, %llu no hello, %llu bad hello, %llu other)",
         d(a.refused, b.refused), d(a.refusedFull, b.refusedFull), d(a.refusedAddress, b.refusedAddress),
         d(a.refusedNoHello, b.refusedNoHello), d(a.refusedBadHello, b.refusedBadHello),
         d(otherRefusals(a), otherRefusals(b)));
  // Only the later snapshot decides whether the web part is shown.
  if (now.hasWeb) {
    const WebStats& v = before.web;
    const WebStats& w = now.web;
    append(line, "; web %zu connections, %llu requests, %llu WebSocket peers, %llu dropped", w.connections,
           d(v.httpRequests, w.httpRequests), d(v.wsAccepted, w.wsAccepted), d(v.wsDropped, w.wsDropped));
  }
  return line;
}

std::string webTotalsLine(const WebStats& w) {
  std::string line = "web:";
  // The first figure follows "web:" after a space, the later ones after a comma, so skipped rows
  // leave no stray separator.
  const char* comma = " ";
  for (auto& f : kWebFigures) {
    if (!f.words) continue;
    append(line, "%s%llu %s", comma, f.of(w), f.words);
    comma = ", ";
  }
  return line;
}

// Service families come first, then the web families if that side is listening.
std::string prometheusText(const MetricsSnapshot& snap) {
  std::string out;
  exposition(out, kServiceFigures, snap.service);
  if (snap.hasWeb) exposition(out, kWebFigures, snap.web);
  return out;
}

}  // namespace server
