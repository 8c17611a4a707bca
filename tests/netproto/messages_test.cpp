/*
 * Checks that network messages keep their content through encoding and decoding, and that
 * malformed input is refused with a reason. Messages are built as C++ values and encoded for the
 * round trips; for the refusals, raw MessagePack is made through JSON, by hand or by damaging a
 * good encoding. Phone messages and service messages go through separate decoders, and the phone
 * side is also decoded into an existing message object. The last tests call the path, name and
 * text helpers directly, without a message around them.
 */
#include "netproto/messages.h"

#include <gtest/gtest.h>

#include <msgpack.hpp>
#include <nlohmann/json.hpp>

namespace np = netproto;

namespace {

// The JSON value is written in MessagePack's shortest form, so {5, "a"} gives 92 05 a1 61. Strings
// are copied without a UTF-8 check, which lets the tests below carry broken text to the decoder.
np::Bytes packJson(const nlohmann::json& j) { return nlohmann::json::to_msgpack(j); }

// The shape of the braces decides the type: {{"ScoreToWin", 3}} becomes a map because its element
// is a pair starting with a string, while {12.5} becomes a one-element list.
np::Raw raw(const nlohmann::json& j) { return np::Raw{packJson(j)}; }

}  // namespace

// Encodes, decodes and encodes again, then compares the two encodings, so the messages need no
// equality operator of their own. A new client message belongs in this list to be covered.
TEST(Messages, EveryClientMessageSurvivesTheWire) {
  std::vector<np::ClientMessage> all = {
      np::Hello{1, "battle2d", "User123"},
      np::JoinLobby{},
      np::LeaveLobby{},
      np::CreateRoom{"arena", 4, false, true, raw({{"ScoreToWin", 3}})},
      np::JoinRoom{"arena"},
      np::LeaveRoom{true},
      np::SetNickname{"Zoë"},
      np::SetRoomFlags{false, true},
      np::Call{5, np::CallTarget::MasterClient, "RPC_Hit", raw({12.5})},
      np::Spawn{"Prefabs/Player/Player P1", 1001, 2, 1.5f, -2, 0, 90, 3, raw({1, "x"})},
      np::State{1001, raw({{1.0, 2.0, 0.0}})},
      np::LoadScene{"GameScene"},
      np::Rejoin{"arena", 2, std::string(32, 'a')},
      np::Ping{},
  };
  for (auto& m : all) {
    auto bytes = np::encode(m);
    std::string why;
    auto back = np::decodeClient(bytes, {}, &why);
    // An assertion rather than an expectation, because the next lines dereference the result.
    ASSERT_TRUE(back) << "type " << m.index() << ": " << why;
    EXPECT_EQ(back->index(), m.index());
    EXPECT_EQ(np::encode(*back), bytes) << "type " << m.index();
  }
  // Decoded into a kept message, as the service does: whatever it held before (the same
  // type, with longer buffers, or another) leaves nothing behind.
  np::ClientMessage kept = np::State{9, raw({{1, 2, 3, 4, 5, 6, 7, 8}})};
  // The first inner pass decodes over the previous message's type, the second over the same type.
  // The second round also lets Hello follow Ping, so the 14 messages give 56 decodes into one
  // object.
  for (int round = 0; round < 2; ++round)
    for (auto& m : all)
      for (int twice = 0; twice < 2; ++twice) {
        auto bytes = np::encode(m);
        std::string why;
        ASSERT_TRUE(np::decodeClient(bytes, kept, {}, &why)) << "type " << m.index() << ": " << why;
        EXPECT_EQ(kept.index(), m.index());
        // Leftovers in the kept message, such as the tail of a longer buffer, would show up as
        // extra or different bytes here.
        EXPECT_EQ(np::encode(kept), bytes) << "type " << m.index();
      }
}

TEST(Messages, EveryServiceMessageSurvivesTheWire) {
  // JoinedRoom appears twice to cover both shapes: properties, two players and an empty last
  // string, then no properties, one player and a 32-digit string. The Redirect rows show that an
  // empty host, a bracketed IPv6 host and the highest port, 65535, are valid.
  std::vector<np::ServiceMessage> all = {
      np::Welcome{1},
      np::Refused{"application 'x' is not served here"},
      np::Error{np::ErrorCode::NotAllowed, "no"},
      np::LobbyJoined{},
      np::LobbyLeft{},
      np::RoomList{{{"a", true, true, false, 1, 4}, {"b", false, false, true, 0, 2}}},
      np::JoinedRoom{true, "a", 4, true, false, raw({{"ScoreToWin", 2}}), 2, 1, {{1, "A", false}, {2, "B", true}}, {}},
      np::JoinedRoom{false, "a", 4, true, true, {}, 2, 1, {{1, "A", false}}, "0123456789abcdef0123456789abcdef"},
      np::JoinFailed{false, np::ErrorCode::RoomFull, "full"},
      np::LeftRoom{},
      np::PlayerEntered{3, "C"},
      np::PlayerLeft{3, true},
      np::MasterChanged{2},
      np::NicknameChanged{2, "Bee"},
      np::RoomFlags{false, true},
      np::CallFrom{2, 5, "RPC_Note", raw({"hi"})},
      np::SpawnFrom{2, np::Spawn{"Prefabs/Test/Box", 2001, 1, 0, 0, 0, 0, 0, {}}},
      np::StateFrom{2, 2001, raw({1})},
      np::LoadSceneFrom{"GameScene"},
      np::Redirect{"10.0.0.7", 5058},
      np::Redirect{"", 5059},
      np::Redirect{"[::1]", 65535},
      np::Pong{},
  };
  for (auto& m : all) {
    auto bytes = np::encode(m);
    std::string why;
    auto back = np::decodeService(bytes, {}, &why);
    ASSERT_TRUE(back) << "type " << m.index() << ": " << why;
    EXPECT_EQ(np::encode(*back), bytes) << "type " << m.index();
  }
}

// The heartbeat is shared with other services' code: its bytes are fixed, one-element
// arrays, and anything more is not a heartbeat.
TEST(Messages, HeartbeatIsTheBareTypeBothWays) {
  // 0x91 is the MessagePack header for an array of one element. Type numbers below 128 take a
  // single byte, so both 14 and 83 fit in the second one.
  EXPECT_EQ(np::encode(np::ClientMessage{np::Ping{}}), (np::Bytes{0x91, 14}));
  EXPECT_EQ(np::encode(np::ServiceMessage{np::Pong{}}), (np::Bytes{0x91, 83}));
  // 0x92 announces two elements and the extra zero supplies the second, so the bytes are
  // well-formed MessagePack and only the field count is wrong.
  EXPECT_FALSE(np::decodeClient(np::Bytes{0x92, 14, 0x00}));
  EXPECT_FALSE(np::decodeService(np::Bytes{0x92, 83, 0x00}));
  // Each direction has its own: a pong is not a phone's message, nor a ping the service's.
  EXPECT_FALSE(np::decodeClient(np::Bytes{0x91, 83}));
  EXPECT_FALSE(np::decodeService(np::Bytes{0x91, 14}));
}

// Each case is a message that must be rejected whole, with a reason.
TEST(Messages, DecoderRejectsWhatDoesNotFit) {
  using J = nlohmann::json;
  struct Case {
    const char* what;
    np::Bytes bytes;
  };
  // 0xdd starts an array with a four-byte, big-endian count. A decoder that reserved space on the
  // word of that header would ask for about two billion elements.
  np::Bytes hugeArray = {0xdd, 0x7f, 0xff, 0xff, 0xff, 0x01};  // claims 2^31 elements, holds one
  // An array of two: type 7, then 0xdb, a string header with a four-byte length, followed by a
  // single character.
  np::Bytes hugeString = {0x92, 0x07, 0xdb, 0x7f, 0xff, 0xff, 0xff, 'a'};
  np::Bytes truncated = np::encode(np::ClientMessage{np::JoinRoom{"arena"}});
  // The byte removed is the last letter of "arena", so the string's header promises one more
  // character than is left.
  truncated.pop_back();
  np::Bytes trailing = np::encode(np::ClientMessage{np::JoinLobby{}});
  // 0xc0 is a complete nil value, so the input holds two valid values in a row where one is
  // expected.
  trailing.push_back(0xc0);
  J deep = J::array();
  // Twenty wraps around an empty array make 21 levels, and the message's own array adds another.
  // The depth allowed by the default limits has to stay below that for the case to hold.
  for (int i = 0; i < 20; ++i) deep = J::array({deep});
  // Rows are found by position further down: the row for a non-string key is filled in by its
  // index, so keep the two in step when adding or moving rows.
  std::vector<Case> cases = {
      {"empty", {}},
      {"not an array", packJson(7)},
      {"empty array", packJson(J::array())},
      {"unknown type", packJson({99})},
      {"service type sent by a phone", packJson({64, 1})},
      {"type as a string", packJson({"9"})},
      {"too few fields", packJson({5})},
      {"too many fields", packJson({2, 1})},
      {"room name of the wrong type", packJson({5, 12})},
      {"empty room name", packJson({5, ""})},
      {"room name with a control character", packJson({5, "a\nb"})},
      {"room name over the limit", packJson({5, std::string(200, 'x')})},
      {"invalid UTF-8 in a name", packJson({5, std::string("\xff\xfe")})},
      {"bool as an integer", packJson({6, 1})},
      {"call target out of range", packJson({9, 5, 3, "RPC_Hit", J::array()})},
      {"call arguments not a list", packJson({9, 5, 0, "RPC_Hit", 12})},
      {"view id zero", packJson({9, 0, 0, "RPC_Hit", J::array()})},
      {"negative view id", packJson({11, -4, J::array()})},
      {"spawn path leaving its folder", packJson({10, "../secret", 1001, 1, 0, 0, 0, 0, 0, J::array()})},
      {"absolute spawn path", packJson({10, "/etc/passwd", 1001, 1, 0, 0, 0, 0, 0, J::array()})},
      {"spawn position not finite", packJson({10, "A/B", 1001, 1, 1e30, 0, 0, 0, 0, J::array()})},
      {"properties with a key that is not a string", {}},
      {"array that claims more than it holds", hugeArray},
      {"string that claims more than it holds", hugeString},
      {"truncated", truncated},
      {"bytes after the message", trailing},
      {"nesting too deep", packJson({11, 5, deep})},
      {"rejoin token too short", packJson({13, "arena", 2, "abc"})},
      {"rejoin token not hex", packJson({13, "arena", 2, std::string(32, 'z')})},
      {"rejoin token too long", packJson({13, "arena", 2, std::string(33, 'a')})},
      {"rejoin without a token", packJson({13, "arena", 2})},
      {"rejoin of actor zero", packJson({13, "arena", 0, std::string(32, 'a')})},
      {"state values not a list", packJson({11, 1001, 5})},
      {"state of view zero", packJson({11, 0, J::array({1})})},
      {"state without values", packJson({11, 1001})},
  };
  {
    // [4, "arena", 2, true, true, {1: 2}]
    msgpack::sbuffer sb;
    // JSON objects have string keys only, so a map with the key 1 has to be packed directly.
    msgpack::packer<msgpack::sbuffer> pk(sb);
    pk.pack_array(6).pack(4).pack(std::string("arena")).pack(2).pack(true).pack(true);
    // The map counts as the sixth element promised by pack_array(6); its own header promises one
    // key and one value.
    pk.pack_map(1).pack(1).pack(2);
    // 21 is the zero-based place of the non-string key row. With a wrong index that row would stay
    // empty and merely repeat the first case.
    cases[21].bytes.assign(sb.data(), sb.data() + sb.size());
  }
  // Not reset between cases, so each refusal must come out the same whatever an earlier failed
  // decode left in it.
  np::ClientMessage kept = np::Call{5, np::CallTarget::Others, "RPC_Hit", raw({1})};
  for (auto& c : cases) {
    std::string why, whyKept;
    EXPECT_FALSE(np::decodeClient(c.bytes, {}, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_FALSE(np::decodeClient(c.bytes, kept, {}, &whyKept)) << c.what;
    // Both ways of decoding must give the same reason, not just the same refusal.
    EXPECT_EQ(whyKept, why) << c.what;
  }
}

// A redirect's host goes into the address a phone connects to next.
TEST(Messages, RedirectNamesNothingButAHostAndAPort) {
  using J = nlohmann::json;
  struct Case {
    const char* what;
    J message;
  };
  // Each row breaks one rule of [82, host, port]. 65536 is one more than 16 bits can hold and
  // would turn into 0 if cut down. A colon is accepted inside brackets, as in "[::1]", but not in
  // "h:5058".
  std::vector<Case> cases = {
      {"port zero", {82, "h", 0}},
      {"port over 65535", {82, "h", 65536}},
      {"port as a string", {82, "h", "5058"}},
      {"host as a number", {82, 7, 5058}},
      {"no port", {82, "h"}},
      {"a path in the host", {82, "evil.example/ws?x=", 5058}},
      {"a scheme in the host", {82, "ws://h", 5058}},
      {"a space in the host", {82, "a b", 5058}},
      {"a control character in the host", {82, "a\nb", 5058}},
      {"a host over 253 bytes", {82, std::string(254, 'a'), 5058}},
      {"a port in the host", {82, "h:5058", 5058}},
      {"an unclosed bracket", {82, "[::1", 5058}},
      {"a stray bracket", {82, "e::1]", 5058}},
      {"a name in brackets", {82, "[h]", 5058}},
  };
  for (auto& c : cases) {
    std::string why;
    EXPECT_FALSE(np::decodeService(packJson(c.message), {}, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // Together with the refused 254-byte host, this fixes the limit at exactly 253 bytes.
  auto longest = np::decodeService(packJson({82, std::string(253, 'a'), 1}));
  ASSERT_TRUE(longest);
  EXPECT_EQ(std::get<np::Redirect>(*longest).host.size(), 253u);
}

TEST(Messages, SizeLimitHoldsBeforeParsing) {
  np::DecodeLimits lim;
  lim.maxBytes = 64;
  // The argument alone is 100 characters, so the encoded call is bound to exceed the 64 bytes
  // allowed.
  auto big = np::encode(np::ClientMessage{np::Call{5, np::CallTarget::All, "RPC_Note", raw({std::string(100, 'x')})}});
  std::string why;
  EXPECT_FALSE(np::decodeClient(big, lim, &why));
  // The wording tells a refusal for size from one for content, so a parse error would not satisfy
  // this test.
  EXPECT_NE(why.find("over the limit"), std::string::npos) << why;
}

TEST(Messages, TemplatePathsAndNames) {
  struct Case {
    std::string path;
    bool safe;
  };
  // A path is judged segment by segment: empty, "." and ".." segments fail, while spaces are fine.
  // The row with a NUL passes its length explicitly, since a plain literal would end at the NUL
  // and test just "a".
  for (auto& c : std::vector<Case>{{"Prefabs/Player/Player P1", true},
                                    {"Box", true},
                                    {"", false},
                                    {"..", false},
                                    {"a/../b", false},
                                    {"a//b", false},
                                    {"a/./b", false},
                                    {"/abs", false},
                                    {"a\\b", false},
                                    {"C:x", false},
                                    {std::string("a\0b", 3), false}})
    EXPECT_EQ(np::isSafeTemplatePath(c.path), c.safe) << c.path;
  EXPECT_TRUE(np::isCleanName("Zoë", 8));
  EXPECT_FALSE(np::isCleanName("Zo\xc3", 8));  // cut in the middle of a character
  // Eight characters against a limit of 32, so the tab alone is the reason for the refusal.
  EXPECT_FALSE(np::isCleanName("tab\there", 32));
  EXPECT_FALSE(np::isCleanName("123456789", 8));
}

// Valid printable UTF-8 passes through, and what is escaped is written byte by byte in uppercase
// hex, apart from the short forms for newline, return and tab. That covers control characters, the
// line separator U+2028, the direction override U+202E and malformed sequences: an overlong form,
// a surrogate and a cut character.
TEST(Messages, EscapedTextKeepsToOneLine) {
  struct Case {
    std::string in, out;
  };
  for (auto& c : std::vector<Case>{
           {"plain Zoë 日本", "plain Zoë 日本"},
           {"a\nb\rc\td", "a\\nb\\rc\\td"},
           {std::string("nul\0esc\x1b del\x7f", 13), "nul\\x00esc\\x1B del\\x7F"},
           {"c1 \xc2\x85 ls \xe2\x80\xa8 rlo \xe2\x80\xae", "c1 \\xC2\\x85 ls \\xE2\\x80\\xA8 rlo \\xE2\\x80\\xAE"},
           {"bad \xff \xc0\xaf \xed\xa0\x80 cut \xe2\x82", "bad \\xFF \\xC0\\xAF \\xED\\xA0\\x80 cut \\xE2\\x82"},
           {"back\\slash", "back\\slash"},
       }) {
    EXPECT_EQ(np::escapeText(c.in), c.out);
    // This works because a backslash is left alone: the output "\\n" is two printable characters,
    // and a second pass finds nothing to change.
    EXPECT_EQ(np::escapeText(np::escapeText(c.in)), c.out) << "escaping twice changes nothing";
  }
}
