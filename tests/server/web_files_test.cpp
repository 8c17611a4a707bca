#include "server/web_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "server/address_key.h"

namespace fs = std::filesystem;

namespace {

// A site folder beside a secret, removed after the test.
struct Site {
  Site() {
    base = fs::temp_directory_path() / ("web_files_test_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(counter++));
    root = base / "site";
    fs::create_directories(root / "sub");
    fs::create_directories(root / ".git");
    write("index.html", "<!doctype html>");
    write("game.js", "var Module = {};");
    write("game.wasm", std::string(5000, 'w'));
    write("sub/index.html", "inner");
    write(".git/config", "x");
    std::ofstream(base / "secret.txt") << "secret";
    std::ofstream(base / "secret.txt.gz") << "secret, compressed";
  }
  ~Site() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(root / name, std::ios::binary) << text; }
  // Makes the copy beside a file one second newer than it, as a build writes it.
  void gz(const std::string& name, const std::string& text) {
    write(name + ".gz", text);
    fs::last_write_time(root / (name + ".gz"), fs::last_write_time(root / name) + std::chrono::seconds(1));
  }
  std::string path(const std::string& name) const { return fs::canonical(root / name).string(); }

  static inline int counter = 0;
  fs::path base, root;
};

}  // namespace

TEST(WebFiles, ResolvesOnlyFilesInsideTheFolder) {
  Site site;
  fs::create_symlink(site.base / "secret.txt", site.root / "leak.txt");
  fs::create_symlink(site.base, site.root / "up");
  fs::create_symlink(site.root / "game.js", site.root / "alias.js");
  struct Case {
    const char* target;
    const char* file;  // under the folder; "" for none
  } cases[] = {
      {"/", "index.html"},
      {"/index.html?service=ws://elsewhere:1/ws", "index.html"},
      {"/sub", "sub/index.html"},
      {"/sub/", "sub/index.html"},
      {"/game.js#top", "game.js"},
      {"/alias.js", "game.js"},  // a link that stays inside
      {"/missing.js", ""},
      {"/../secret.txt", ""},
      {"/sub/../../secret.txt", ""},
      {"/%2e%2e/secret.txt", ""},
      {"/%2E%2E%2Fsecret.txt", ""},
      {"/leak.txt", ""},
      {"/up/secret.txt", ""},
      {"/.git/config", ""},
      {"/game.js%00.html", ""},
      {"/..%5csecret.txt", ""},
      {"/%zz", ""},
      {"/%2", ""},
      {"game.js", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string want = *c.file ? site.path(c.file) : std::string();
    EXPECT_EQ(server::resolveWebPath(site.root.string(), c.target), want) << c.target;
  }
  EXPECT_EQ(server::resolveWebPath("", "/index.html"), "");
}

// The compressed copy beside a file goes out only to a client that takes gzip, only when
// it is as new as the file, and only when it passes the checks the file itself passes.
TEST(WebFiles, PrecompressedCopyIsCheckedLikeTheFile) {
  Site site;
  site.gz("game.wasm", "compressed wasm");
  site.gz("index.html", "compressed page");
  site.write("stale.js", "new");
  site.gz("stale.js", "old");
  fs::last_write_time(site.root / "stale.js.gz", fs::last_write_time(site.root / "stale.js") - std::chrono::hours(1));
  site.write("outside.js", "plain");
  fs::create_symlink(site.base / "secret.txt.gz", site.root / "outside.js.gz");
  fs::last_write_time(site.base / "secret.txt.gz", fs::last_write_time(site.root / "outside.js") + std::chrono::seconds(1));
  site.write("hidden.js", "plain");
  fs::create_directories(site.root / "d.gz");  // a folder named like a copy is no copy
  site.write("d", "plain d");

  struct Case {
    const char* target;
    const char* accept;
    const char* sent;  // the file that goes out
    bool gzip, varies;
  } cases[] = {
      {"/game.wasm", "gzip, deflate, br", "game.wasm.gz", true, true},
      {"/game.wasm", "", "game.wasm", false, true},
      {"/game.wasm", "deflate", "game.wasm", false, true},
      {"/game.wasm", "gzip;q=0", "game.wasm", false, true},
      {"/game.wasm", "GZIP;q=0.5", "game.wasm.gz", true, true},
      {"/game.wasm", "*", "game.wasm.gz", true, true},
      {"/", "gzip", "index.html.gz", true, true},
      {"/stale.js", "gzip", "stale.js", false, false},
      {"/outside.js", "gzip", "outside.js", false, false},
      {"/d", "gzip", "d", false, false},
      {"/game.js", "gzip", "game.js", false, false},
  };
  server::WebFiles files(site.root.string());
  for (const auto& c : cases) {
    auto r = files.reply({c.target, c.accept, ""});
    SCOPED_TRACE(std::string(c.target) + " with '" + c.accept + "'");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.path, site.path(c.sent));
    EXPECT_EQ(r.size, fs::file_size(site.root / c.sent));
    EXPECT_EQ(r.gzip, c.gzip);
    EXPECT_EQ(r.varies, c.varies);
  }
  // The type is the file's, not the copy's.
  EXPECT_STREQ(files.reply({"/game.wasm", "gzip", ""}).contentType, "application/wasm");
  EXPECT_EQ(files.reply({"/secret.txt", "gzip", ""}).status, 404);
}

TEST(WebFiles, ETagsFollowTheContentAndAnswerNotModified) {
  Site site;
  site.gz("game.wasm", "compressed wasm");
  server::WebFiles files(site.root.string());
  auto plain = files.reply({"/game.wasm", "", ""});
  auto gz = files.reply({"/game.wasm", "gzip", ""});
  ASSERT_EQ(plain.status, 200);
  EXPECT_EQ(plain.etag.front(), '"');
  EXPECT_EQ(plain.etag.back(), '"');
  EXPECT_NE(plain.etag, gz.etag);  // two representations, two tags
  // Another worker, or the server after a restart, tags the same bytes the same way.
  EXPECT_EQ(server::WebFiles(site.root.string()).reply({"/game.wasm", "", ""}).etag, plain.etag);

  struct Case {
    std::string accept, ifNoneMatch;
    int status;
  } cases[] = {
      {"", plain.etag, 304},
      {"", "W/" + plain.etag, 304},
      {"", "\"other\", " + plain.etag, 304},
      {"", "*", 304},
      {"", "\"other\"", 200},
      {"", gz.etag, 200},  // the compressed copy's tag does not stand for the file
      {"gzip", gz.etag, 304},
      {"gzip", plain.etag, 200},
      {"", plain.etag.substr(1, plain.etag.size() - 2), 200},  // unquoted: not a tag
  };
  for (const auto& c : cases) {
    auto r = files.reply({"/game.wasm", c.accept, c.ifNoneMatch});
    EXPECT_EQ(r.status, c.status) << c.ifNoneMatch << " with '" << c.accept << "'";
    if (r.status == 304) {
      EXPECT_TRUE(r.path.empty());
      EXPECT_FALSE(r.etag.empty());
      EXPECT_TRUE(r.varies);
    }
  }

  // Changed content of the same size: a new tag, and the old one no longer matches.
  auto before = fs::last_write_time(site.root / "game.js");
  site.write("game.js", "var Module = [];");
  fs::last_write_time(site.root / "game.js", before);
  auto first = files.reply({"/game.js", "", ""}).etag;
  site.write("game.js", "var Module = ();");
  EXPECT_NE(files.reply({"/game.js", "", ""}).etag, first);
  EXPECT_EQ(files.reply({"/game.js", "", first}).status, 200);
}

TEST(WebFiles, OnlyVersionedNamesAreKeptLong) {
  const std::string forever = "public, max-age=31536000, immutable";
  struct Case {
    const char* target;
    bool longLived;
  } cases[] = {
      {"/", false},
      {"/index.html", false},
      {"/sw.js", false},
      {"/service-worker.js", false},
      {"/manifest.webmanifest", false},
      {"/game.js", false},
      {"/game.3f9a0c1d.wasm", true},
      {"/game-3f9a0c1d7e.js", true},
      {"/assets/icon.0123456789abcdef.png", true},
      {"/game.js?v=42", true},
      {"/game.js?x=1&v=abc", true},
      {"/game.js?v=", false},
      {"/game.js?vv=1", false},
      {"/3f9a0c1d.js", false},        // the whole name: no stem left to tell a version by
      {"/game.deadbeef.js", false},   // a word, not a hash
      {"/game.3f9a0c1.js", false},    // too short to be one
      {"/index.html?service=ws://h/ws", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(server::webCacheControl(c.target) == forever, c.longLived) << c.target;
}

TEST(AddressKey, IPv6CountsByItsSlash64) {
  struct Case {
    const char* address;
    const char* key;
  } cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {"127.0.0.1", "127.0.0.1"},
      {"2001:db8:1:2:a:b:c:d", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:DB8:1:2:ffff::9", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"fe80::1%eth0", "fe80::/64"},
      {"::ffff:198.51.100.4", "198.51.100.4"},
      {"", ""},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(server::addressKey(c.address), c.key) << c.address;
}
