/*
 * Tests the figures a room service reports, as Prometheus text and as log lines. Real traffic
 * through an in-process service or hand-filled snapshots give a MetricsSnapshot, which is rendered
 * and then checked by sample name and label or by substring. The Prometheus text goes through the
 * support parser, so its format is checked along with its values, and one test feeds that parser
 * broken text to show that it objects.
 */
#include "server/metrics.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "server/local_service.h"
#include "support/prometheus_check.h"

namespace np = netproto;

namespace {

// Keys are the sample's name with its labels as written in the text, such as
// room_service_peers_refused_total{cause="full"}. A parse fault is a non-fatal failure that prints
// the whole text, and what was parsed is still returned. Callers read with at(), which throws on a
// missing name, so an absent figure fails the test instead of passing for 0.
std::map<std::string, double> parsed(const server::MetricsSnapshot& s) {
  std::string error;
  std::string text = server::prometheusText(s);
  auto samples = testsupport::parsePrometheus(text, error);
  EXPECT_EQ(error, "") << text;
  return samples;
}

// Fills only the service's side and the clock. The web side keeps its defaults, which is why a
// test that wants web figures sets hasWeb itself.
server::MetricsSnapshot of(server::LocalService& service) {
  server::MetricsSnapshot s;
  s.service = service.service().stats();
  s.seconds = service.now();
  return s;
}

}  // namespace

// The exposition a scraper reads: its figures are the service's, and they move with the
// traffic: players in rooms, messages, relayed calls, drops and refusals by cause.
TEST(Metrics, PrometheusTextFollowsTheTraffic) {
  server::ServiceSettings settings;
  // Well above the single bad message sent below, so b stays in its room and the players figure
  // can be 2.
  settings.maxBadMessages = 100;
  server::LocalService service(settings);
  auto idle = parsed(of(service));
  EXPECT_EQ(idle.at("room_service_players"), 0);
  EXPECT_EQ(idle.at("room_service_messages_in_total"), 0);
  EXPECT_EQ(idle.count("room_service_web_connections"), 0u);  // no web side, no web figures

  auto a = service.connect();
  auto b = service.connect();
  auto send = [](auto& link, const np::ClientMessage& m) { link->send(np::encode(m), np::Channel::Reliable); };
  send(a, np::Hello{np::kProtocolVersion, "battle2d", "a"});
  send(b, np::Hello{np::kProtocolVersion, "battle2d", "b"});
  send(a, np::CreateRoom{"arena", 2, true, true, {}});
  send(b, np::JoinRoom{"arena"});
  np::Raw args{nlohmann::json::to_msgpack(nlohmann::json::array({1}))};
  for (int i = 0; i < 3; ++i) send(a, np::Call{5, np::CallTarget::Others, "Hit", args});
  // Sent as raw bytes, past the send helper, because np::encode starts from a well-formed message.
  b->send(np::Bytes{0xc1}, np::Channel::Reliable);  // not msgpack
  auto stranger = service.connect();
  send(stranger, np::Hello{np::kProtocolVersion, "other-game", "c"});

  auto busy = parsed(of(service));
  // Nothing is sent between the two readings, so the text and these stats must agree exactly.
  auto stats = service.service().stats();
  EXPECT_EQ(busy.at("room_service_players"), 2);
  EXPECT_EQ(busy.at("room_service_rooms"), 1);
  EXPECT_EQ(busy.at("room_service_messages_in_total"), static_cast<double>(stats.messagesIn));
  // Two hellos, a create, a join, three calls, the malformed byte and the stranger's hello make 9:
  // a message counts as received even when it is dropped or its sender refused.
  EXPECT_EQ(busy.at("room_service_messages_in_total"), 9);
  EXPECT_EQ(busy.at("room_service_messages_out_total"), static_cast<double>(stats.messagesOut));
  EXPECT_EQ(busy.at("room_service_calls_relayed_total"), 3);
  EXPECT_EQ(busy.at("room_service_messages_dropped_total{cause=\"malformed\"}"), 1);
  EXPECT_EQ(busy.at("room_service_messages_dropped_total{cause=\"rate\"}"), 0);
  EXPECT_EQ(busy.at("room_service_peers_refused_total{cause=\"bad_hello\"}"), 1);
  EXPECT_EQ(busy.at("room_service_peers_refused_total{cause=\"full\"}"), 0);
  EXPECT_EQ(busy.at("room_service_peers_refused_total{cause=\"other\"}"), 0);

  // With the web side its families come too, and still parse.
  auto withWeb = of(service);
  // Only the snapshot changes; no web server runs. The three values differ, so a figure printed
  // under another's name would show.
  withWeb.hasWeb = true;
  withWeb.web.connections = 2;
  withWeb.web.wsAccepted = 5;
  withWeb.web.tooSlow = 1;
  auto web = parsed(withWeb);
  EXPECT_EQ(web.at("room_service_web_connections"), 2);
  EXPECT_EQ(web.at("room_service_websocket_accepted_total"), 5);
  EXPECT_EQ(web.at("room_service_web_errors_total{cause=\"too_slow\"}"), 1);
}

// The checker itself refuses what a scraper would.
TEST(Metrics, CheckerRefusesBrokenExposition) {
  struct Case {
    const char* text;
    // A piece of the error the parser must report; empty means that the text must be accepted.
    const char* fault;
  };
  for (auto& c : std::vector<Case>{
           {"# TYPE a_total counter\na_total 1\n", ""},
           {"a 1\n", "no TYPE"},
           {"# TYPE a counter\na 1\n", "_total"},
           {"# TYPE a gauge\na{x=1} 1\n", "not quoted"},
           {"# TYPE a gauge\na one\n", "not a number"},
           {"# TYPE a gauge\na 1\na 2\n", "twice"},
           {"# TYPE a gauge\na 1", "newline"},
       }) {
    std::string error;
    testsupport::parsePrometheus(c.text, error);
    // The empty case needs its own branch: find("") matches at 0 in whatever error there is, so a
    // wrongly refused text would pass.
    if (*c.fault == 0) EXPECT_EQ(error, "") << c.text;
    else EXPECT_NE(error.find(c.fault), std::string::npos) << c.text << " gave '" << error << "'";
  }
}

// The log line: gauges as they are, rates over the interval, drops and refusals in it.
TEST(Metrics, SummaryLineGivesRatesAndCausesOverTheInterval) {
  // Ten seconds apart: (21000 - 1000) / 10 gives 2000 in per second and (40500 - 500) / 10 gives
  // 4000 out. Drops are a plain difference, 10 - 7 = 3, not a rate.
  server::MetricsSnapshot before, now;
  before.seconds = 100;
  now.seconds = 110;
  before.service.messagesIn = 1000;
  now.service.messagesIn = 21000;
  before.service.messagesOut = 500;
  now.service.messagesOut = 40500;
  now.service.players = 40;
  now.service.rooms = 20;
  now.service.peers = 41;
  before.service.rateLimited = 7;
  now.service.rateLimited = 10;
  now.service.refused = 3;
  now.service.refusedFull = 1;
  now.service.refusedNoHello = 2;
  std::string line = server::summaryLine(before, now);
  for (const char* part : {"stats: 40 players, 20 rooms, 41 peers", "2000 messages in/s, 4000 out/s",
                           "3 over the rate", "refused 3 (1 full, 0 per address, 2 no hello, 0 bad hello, 0 other)"})
    EXPECT_NE(line.find(part), std::string::npos) << "'" << part << "' not in: " << line;
  EXPECT_EQ(line.find("web"), std::string::npos);

  // A sum of workers reads as one service.
  server::MetricsSnapshot sumBefore = before, sum = now;
  // Each snapshot is added to a copy of itself, as if two equal workers ran.
  server::addSnapshot(sumBefore, before);
  server::addSnapshot(sum, now);
  EXPECT_EQ(sum.service.players, 80u);
  EXPECT_EQ(sum.service.refusedNoHello, 4u);
  // The counts double but the interval must not: 40000 messages over 10 seconds is 4000 per
  // second. Were the seconds summed too, the interval would be 20 and the rate would stay at 2000.
  EXPECT_NE(server::summaryLine(sumBefore, sum).find("4000 messages in/s, 8000 out/s"), std::string::npos);
}

// The line a server ends with carries every web counter that /metrics does, with the
// same value: both come from one list.
TEST(Metrics, FinalWebLineHasEveryWebCounter) {
  server::MetricsSnapshot s;
  // Without this the Prometheus text has no web families, and the count below would find nothing
  // to compare.
  s.hasWeb = true;
  s.web.tooSlow = 7;
  s.web.refusedAddress = 5;
  s.web.acceptPauses = 11;
  s.web.wsDropped = 3;
  std::string line = server::webTotalsLine(s.web);
  for (const char* want : {"7 too slow", "5 refused per address", "11 accepts put off", "3 WebSocket peers dropped"})
    EXPECT_NE(line.find(want), std::string::npos) << want << " not in: " << line;
  std::size_t counters = 0;
  for (auto& [name, value] : parsed(s)) {
    bool web = name.rfind("room_service_web_", 0) == 0 || name.rfind("room_service_http_", 0) == 0 ||
               name.rfind("room_service_websocket_", 0) == 0;
    // Searched for anywhere, not just at the end, since labels may follow _total. Each labelled
    // sample counts as one, and gauges such as room_service_web_connections are left out.
    if (web && name.find("_total") != std::string::npos) ++counters;
  }
  // Items are counted as commas plus one, so this holds only while the line uses commas for
  // nothing but separating counters.
  EXPECT_EQ(std::count(line.begin(), line.end(), ',') + 1, static_cast<std::ptrdiff_t>(counters)) << line;
}
