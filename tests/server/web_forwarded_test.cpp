/*
 * Checks how the server settles which address a request comes from when proxies stand in front of
 * it. Address and prefix strings, given directly or read from a JSON settings file, build a
 * trusted list. forwardedClient then uses that list to decide whether the forwarding header counts
 * and which of its entries names the client. The tests run from matching and parsing the list,
 * through reading the header, to loading the list from disk.
 */
#include "server/web_forwarded.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using Status = server::ForwardedFor::Status;

// EXPECT_TRUE rather than ASSERT_TRUE, since a fatal assertion can't be used in a function that
// returns a value: a refused spec fails the test, but the list still comes back without it.
server::TrustedProxies proxies(std::initializer_list<const char*> specs) {
  server::TrustedProxies p;
  for (const char* s : specs) EXPECT_TRUE(p.add(s)) << s;
  return p;
}

TEST(TrustedProxies, MatchAddressesAndNetworks) {
  auto p = proxies({"127.0.0.1", "10.1.0.0/16", "2001:db8:aa::/48", "192.0.2.128/25"});
  struct Case {
    const char* address;
    bool trusted;
  } cases[] = {
      {"127.0.0.1", true},          {"127.0.0.2", false},        {"10.1.255.3", true},
      {"10.2.0.1", false},          {"2001:db8:aa:1::5", true},  {"2001:db8:ab::5", false},
      {"192.0.2.200", true},        {"192.0.2.127", false},      {"::ffff:127.0.0.1", true},
      {"::ffff:10.1.0.9", true},    {"::1", false},              {"not an address", false},
      {"", false},                  {"127.0.0.1:80", false},
  };
  for (auto& c : cases) EXPECT_EQ(p.contains(c.address), c.trusted) << c.address;
  EXPECT_TRUE(proxies({"0.0.0.0/0"}).contains("198.51.100.1"));
  // A zero-length prefix covers its own address family only.
  EXPECT_FALSE(proxies({"0.0.0.0/0"}).contains("2001:db8::1"));
}

TEST(TrustedProxies, RefuseWhatIsNoAddressOrPrefix) {
  for (const char* bad : {"", "/8", "10.0.0.0/", "10.0.0.0/33", "::/129", "10.0.0.0/8x", "10.0.0.0/-1", "proxy.lan",
                          "10.0.0.0/1000", "[::1]", "10.0.0.1:8080"}) {
    // A new list for each spec, so that empty() shows the refused one left nothing behind.
    server::TrustedProxies p;
    std::string why;
    EXPECT_FALSE(p.add(bad, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
    EXPECT_TRUE(p.empty()) << bad;
  }
}

TEST(ForwardedFor, BelievedOnlyFromTrustedProxiesAndReadFromTheRight) {
  auto p = proxies({"127.0.0.1", "10.0.0.0/8"});
  struct Case {
    const char* remote;
    const char* header;  // nullptr: none sent
    Status status;
    const char* address;
  } cases[] = {
      // From anyone else the header is the client's own word: ignored.
      {"198.51.100.7", "203.0.113.9", Status::Direct, "198.51.100.7"},
      {"198.51.100.7", nullptr, Status::Direct, "198.51.100.7"},
      // A trusted proxy names the client.
      {"127.0.0.1", "203.0.113.9", Status::Forwarded, "203.0.113.9"},
      {"127.0.0.1", " 203.0.113.9\t", Status::Forwarded, "203.0.113.9"},
      {"::ffff:127.0.0.1", "2001:db8::9", Status::Forwarded, "2001:db8::9"},
      // What the client wrote itself sits left of what the proxies wrote.
      {"127.0.0.1", "1.2.3.4, 203.0.113.9", Status::Forwarded, "203.0.113.9"},
      {"127.0.0.1", "garbage, 203.0.113.9", Status::Forwarded, "203.0.113.9"},
      // Trusted hops are passed over; several header lines arrive joined.
      {"127.0.0.1", "203.0.113.9, 10.0.0.5", Status::Forwarded, "203.0.113.9"},
      {"127.0.0.1", "1.2.3.4,203.0.113.9,10.0.0.5,10.9.9.9", Status::Forwarded, "203.0.113.9"},
      // Every hop trusted: the first one is the client.
      {"127.0.0.1", "10.0.0.7, 10.0.0.5", Status::Forwarded, "10.0.0.7"},
      // Nothing, or nothing believable, from a proxy: the proxy's own address.
      {"127.0.0.1", nullptr, Status::Missing, "127.0.0.1"},
      {"127.0.0.1", "  ", Status::Missing, "127.0.0.1"},
      {"127.0.0.1", "unknown", Status::Malformed, "127.0.0.1"},
      {"127.0.0.1", "203.0.113.9:4711", Status::Malformed, "127.0.0.1"},
      {"127.0.0.1", "[2001:db8::9]", Status::Malformed, "127.0.0.1"},
      {"127.0.0.1", "203.0.113.9,", Status::Malformed, "127.0.0.1"},
      {"127.0.0.1", "203.0.113.9, 10.0.0.5, bogus", Status::Malformed, "127.0.0.1"},
      {"127.0.0.1", "203.0.113.9, , 10.0.0.5", Status::Malformed, "127.0.0.1"},
  };
  for (auto& c : cases) {
    std::string header = c.header ? c.header : "";
    // A null pointer stands for a header that was not sent, while a blank one is passed as a
    // string; both must give Missing when the remote is a trusted proxy.
    auto who = server::forwardedClient(p, c.remote, c.header ? &header : nullptr);
    EXPECT_EQ(who.status, c.status) << c.remote << " / " << (c.header ? c.header : "(none)");
    EXPECT_EQ(who.address, c.address) << c.remote << " / " << (c.header ? c.header : "(none)");
  }
  // No proxies at all: every header is ignored.
  std::string header = "203.0.113.9";
  EXPECT_EQ(server::forwardedClient(server::TrustedProxies{}, "127.0.0.1", &header).status, Status::Direct);
}

TEST(TrustedProxies, ComeFromTheSettingsFile) {
  std::string path = testing::TempDir() + "web_forwarded_test_" + std::to_string(::getpid()) + ".json";
  auto load = [&](const std::string& text, server::TrustedProxies& p, std::string& why) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loader opens the file.
    std::ofstream(path) << text;
    return server::loadTrustedProxies(path, p, &why);
  };
  std::string why;
  server::TrustedProxies p;
  ASSERT_TRUE(load(R"({"maxPeers": 10, "trustedProxies": ["127.0.0.1", "10.0.0.0/8"]})", p, why)) << why;
  EXPECT_TRUE(p.contains("10.3.4.5"));
  EXPECT_TRUE(p.contains("127.0.0.1"));
  // A file without the key keeps what there was; a bad list changes nothing.
  ASSERT_TRUE(load(R"({"maxPeers": 10})", p, why)) << why;
  EXPECT_TRUE(p.contains("127.0.0.1"));
  for (const char* bad : {R"({"trustedProxies": "127.0.0.1"})", R"({"trustedProxies": [1]})",
                          R"({"trustedProxies": ["127.0.0.1", "nginx"]})", "[1, 2]", "{"}) {
    // Cleared so that a message from the previous round can't satisfy the search for the path.
    why.clear();
    EXPECT_FALSE(load(bad, p, why)) << bad;
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_TRUE(p.contains("10.3.4.5")) << bad;
  }
  // Besides tidying up, this sets up the last check: a settings file that doesn't exist is a
  // failure, not an empty list.
  std::remove(path.c_str());
  EXPECT_FALSE(server::loadTrustedProxies(path, p, &why));
}

}  // namespace
