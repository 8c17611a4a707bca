// The web port's file side on request targets a client chose, over a fixed site folder
// with the traps a real one may hold: links that stay inside, links that lead out (the
// file and its .gz copy), hidden folders, a folder named like a copy. Whatever the
// target, what is served is a regular file inside the folder and never one of the
// secrets beside it; the header parsers take any text.
// The input: the target, then optionally "\n" and an If-None-Match value, then "\n" and
// an Accept-Encoding value.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/web_files.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const std::string& target) {
  std::fprintf(stderr, "web path fuzz: %s for target '%s'\n", what, target.c_str());
  std::abort();
}

struct Tree {
  Tree() {
    base = fs::temp_directory_path() / ("web_path_fuzz_" + std::to_string(::getpid()));
    fs::remove_all(base);
    root = base / "site";
    fs::create_directories(root / "sub" / "deeper");
    fs::create_directories(root / ".git");
    fs::create_directories(root / "d.gz");
    auto put = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    put(root / "index.html", "page");
    put(root / "index.html.gz", "page, compressed");
    put(root / "game.js", "code");
    put(root / "game.3f9a0c1d.wasm", "wasm");
    put(root / "sub" / "index.html", "inner");
    put(root / "sub" / "deeper" / "a b.txt", "spaced");
    put(root / ".git" / "config", "hidden");
    put(root / "d", "d");
    put(root / "out.js", "plain");
    put(base / "secret.txt", "secret");
    put(base / "secret.gz", "secret, compressed");
    fs::create_symlink(base / "secret.txt", root / "leak.txt");
    fs::create_symlink(base / "secret.gz", root / "out.js.gz");
    fs::create_symlink(base, root / "up");
    fs::create_symlink(root / "game.js", root / "sub" / "alias.js");
    realBase = fs::canonical(root).string() + "/";
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  fs::path base, root;
  std::string realBase;
};

void checkServed(const Tree& tree, const std::string& path, const std::string& target) {
  if (path.empty()) return;
  if (path.compare(0, tree.realBase.size(), tree.realBase) != 0) fail("served a file outside the folder", target);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) fail("served what is not a regular file", target);
  if (fs::canonical(path, ec).string() != path) fail("served a path that is not canonical", target);
  if (path.find("/.") != std::string::npos) fail("served a hidden file", target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Tree tree;
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string target = in.substr(0, in.find('\n'));
  std::string rest = in.size() > target.size() ? in.substr(target.size() + 1) : std::string();
  std::string ifNoneMatch = rest.substr(0, rest.find('\n'));
  std::string acceptEncoding = rest.size() > ifNoneMatch.size() ? rest.substr(ifNoneMatch.size() + 1) : "gzip";

  checkServed(tree, server::resolveWebPath(tree.root.string(), target), target);
  server::WebFiles files(tree.root.string());
  auto r = files.reply({target, acceptEncoding, ifNoneMatch});
  if (r.status != 200 && r.status != 304 && r.status != 404) fail("a status other than 200, 304 or 404", target);
  if (r.status == 200) {
    checkServed(tree, r.path, target);
    if (r.etag.size() < 3 || r.etag.front() != '"' || r.etag.back() != '"') fail("an ETag that is not quoted", target);
    if (r.gzip && r.path.size() < 3) fail("a compressed reply without its copy", target);
  } else if (!r.path.empty()) {
    fail("a path with a reply that sends none", target);
  }
  // Any text in the headers' parsers.
  (void)server::webCacheControl(in);
  (void)server::webETagMatches(in, "\"x\"");
  (void)server::webContentType(in);
  return 0;
}
