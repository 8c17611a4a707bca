#include "server/web_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace server {

namespace fs = std::filesystem;

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool inside(const fs::path& root, const fs::path& p) {
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  (void)q;
  return r == root.end();
}

bool endsWith(const std::string& s, const char* tail) {
  std::size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The decoded path of a target, or nothing for one no file can have: not absolute, a bad
// escape, a NUL or a backslash (read as a separator by some).
bool decodeTarget(const std::string& target, std::string& out) {
  std::string t = target.substr(0, target.find_first_of("?#"));
  if (t.empty() || t[0] != '/') return false;
  out.clear();
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '%') {
      int hi = i + 2 < t.size() ? hexValue(t[i + 1]) : -1, lo = i + 2 < t.size() ? hexValue(t[i + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0' || c == '\\') return false;
    out += c;
  }
  return true;
}

// What a path names once every link is followed, if that is a regular file under base.
bool realFileUnder(const fs::path& base, const fs::path& p, fs::path& real) {
  std::error_code ec;
  real = fs::canonical(p, ec);
  return !ec && fs::is_regular_file(real, ec) && !ec && inside(base, real);
}

struct Resolved {
  fs::path base, named, real;  // the folder, the file as the target names it, where it really is
};

bool resolve(const std::string& root, const std::string& target, Resolved& out) {
  if (root.empty()) return false;
  std::string decoded;
  if (!decodeTarget(target, decoded)) return false;
  std::error_code ec;
  out.base = fs::canonical(root, ec);
  if (ec) return false;
  fs::path p = out.base;
  std::size_t start = 1;
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    std::string seg = decoded.substr(start, end - start);
    // No parent steps, and no hidden files (".git", ".env"): nothing the site means to show.
    if (!seg.empty() && seg[0] == '.') return false;
    if (!seg.empty()) p /= seg;
    start = end + 1;
  }
  if (fs::is_directory(p, ec)) p /= "index.html";
  out.named = p;
  return realFileUnder(out.base, p, out.real);
}

bool acceptsGzip(const std::string& header) {
  // Tokens of a comma list, each maybe with ";q=..."; q=0 refuses.
  std::size_t i = 0;
  while (i < header.size()) {
    std::size_t end = header.find(',', i);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(i, end - i);
    i = end + 1;
    auto trim = [](std::string s) {
      std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
      return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    std::string coding = trim(item.substr(0, item.find(';')));
    std::transform(coding.begin(), coding.end(), coding.begin(), [](unsigned char c) { return std::tolower(c); });
    if (coding != "gzip" && coding != "x-gzip" && coding != "*") continue;
    std::size_t q = item.find("q=");
    if (q == std::string::npos) return true;
    std::string value = trim(item.substr(q + 2));
    // "0", "0.", "0.0", "0.000": refused; anything else is some preference.
    bool zero = !value.empty() && value[0] == '0' &&
                value.find_first_not_of("0.", 0) == std::string::npos;
    if (!zero) return true;
  }
  return false;
}

bool isHexRun(const std::string& s) {
  if (s.size() < 8) return false;
  bool digit = false;
  for (char c : s) {
    if (hexValue(c) < 0) return false;
    digit = digit || (c >= '0' && c <= '9');
  }
  return digit;
}

}  // namespace

std::string resolveWebPath(const std::string& root, const std::string& target) {
  Resolved r;
  return resolve(root, target, r) ? r.real.string() : std::string();
}

const char* webContentType(const std::string& path) {
  struct Type {
    const char* ext;
    const char* type;
  };
  static const Type types[] = {
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"}, {".data", "application/octet-stream"},
      {".json", "application/json"}, {".css", "text/css; charset=utf-8"},
      {".png", "image/png"}, {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"}, {".wav", "audio/wav"}, {".ogg", "audio/ogg"},
      {".webmanifest", "application/manifest+json"}, {".map", "application/json"},
  };
  for (const auto& t : types)
    if (endsWith(path, t.ext)) return t.type;
  return "application/octet-stream";
}

const char* webCacheControl(const std::string& target) {
  static const char* const kForever = "public, max-age=31536000, immutable";
  std::size_t q = target.find('?');
  if (q != std::string::npos) {
    std::string query = target.substr(q + 1, target.find('#', q) - q - 1);
    std::size_t i = 0;
    while (i <= query.size()) {
      std::size_t end = query.find('&', i);
      if (end == std::string::npos) end = query.size();
      if (query.compare(i, 2, "v=") == 0 && end > i + 2) return kForever;
      i = end + 1;
    }
  }
  std::string path = target.substr(0, target.find_first_of("?#"));
  std::string name = path.substr(path.rfind('/') + 1);
  // The name's parts between dots and dashes, the extension left out: one of them a hash.
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "no-cache";
  std::string stem = name.substr(0, dot);
  std::size_t i = 0;
  while (i <= stem.size()) {
    std::size_t end = stem.find_first_of(".-", i);
    if (end == std::string::npos) end = stem.size();
    if (i > 0 && isHexRun(stem.substr(i, end - i))) return kForever;
    i = end + 1;
  }
  return "no-cache";
}

bool webETagMatches(const std::string& ifNoneMatch, const std::string& etag) {
  auto opaque = [](const std::string& t) { return t.compare(0, 2, "W/") == 0 ? t.substr(2) : t; };
  std::string want = opaque(etag);
  std::size_t i = 0;
  while (i < ifNoneMatch.size()) {
    std::size_t a = ifNoneMatch.find_first_not_of(" \t,", i);
    if (a == std::string::npos) break;
    if (ifNoneMatch[a] == '*') return true;
    std::size_t b = a;
    if (ifNoneMatch.compare(a, 2, "W/") == 0) b += 2;
    if (b >= ifNoneMatch.size() || ifNoneMatch[b] != '"') return false;  // not a list of tags
    std::size_t close = ifNoneMatch.find('"', b + 1);
    if (close == std::string::npos) return false;
    if (opaque(ifNoneMatch.substr(a, close + 1 - a)) == want) return true;
    i = close + 1;
  }
  return false;
}

std::string WebFiles::etagOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  auto found = etags_.find(path);
  if (found != etags_.end()) {
    const Known& k = found->second;
    if (k.device == st.st_dev && k.inode == st.st_ino && k.size == static_cast<std::uint64_t>(st.st_size) &&
        k.mtime == static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec)
      return k.etag;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  // FNV-1a over the bytes, and the length: the same content gives the same tag on every
  // node and after every restart, unlike one made of times or inode numbers.
  std::uint64_t h = 1469598103934665603ull, n = 0;
  unsigned char buf[65536];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) {
    for (std::size_t i = 0; i < got; ++i) h = (h ^ buf[i]) * 1099511628211ull;
    n += got;
  }
  bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) return {};
  char text[48];
  std::snprintf(text, sizeof text, "\"%016llx-%llx\"", static_cast<unsigned long long>(h),
                static_cast<unsigned long long>(n));
  // A site has a bounded number of files; a folder that keeps growing is forgotten now and then.
  if (etags_.size() >= 4096) etags_.clear();
  etags_[path] = Known{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                       static_cast<std::uint64_t>(st.st_size),
                       static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, text};
  return text;
}

WebFileReply WebFiles::reply(const WebFileRequest& req) {
  WebFileReply out;
  Resolved r;
  if (!resolve(root_, req.target, r)) return out;
  std::string real = r.real.string();
  out.contentType = webContentType(real);
  out.cacheControl = webCacheControl(req.target);
  // The compressed copy is found as the file itself is, through the same checks: beside
  // the file the target names, inside the folder once its links are followed, and no
  // older than the file (a stale copy would serve old content).
  fs::path gzReal;
  std::error_code e1, e2;
  bool haveGz = realFileUnder(r.base, fs::path(r.named.string() + ".gz"), gzReal) &&
                fs::last_write_time(gzReal, e1) >= fs::last_write_time(r.real, e2) && !e1 && !e2;
  out.varies = haveGz;
  out.gzip = haveGz && acceptsGzip(req.acceptEncoding);
  out.path = out.gzip ? gzReal.string() : real;
  std::error_code e3;
  auto size = fs::file_size(out.path, e3);
  out.etag = etagOf(out.path);
  if (e3 || out.etag.empty()) {
    out = WebFileReply{};
    return out;
  }
  out.size = size;
  if (!req.ifNoneMatch.empty() && webETagMatches(req.ifNoneMatch, out.etag)) {
    out.status = 304;
    out.path.clear();
    out.size = 0;
    return out;
  }
  out.status = 200;
  return out;
}

}  // namespace server
