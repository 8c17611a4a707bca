#pragma once
// The file side of the web port, apart from sockets: which file under the site's folder a
// request target names, which copy of it goes out (the precompressed FILE.gz beside it
// when the client takes gzip), and the headers that let a browser keep it (a strong ETag
// from the content, how long it may be kept). The sessions turn a WebFileReply into bytes.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace server {

// The file under root to serve for a request target, or empty when the target is not a
// file under root (missing, a directory without index.html, or a path that leaves root:
// "..", encoded dots, hidden segments, symlinks that point out).
std::string resolveWebPath(const std::string& root, const std::string& target);
// The Content-Type for a file name.
const char* webContentType(const std::string& path);
// How long a browser may keep what it got for this target: names that carry their
// content's hash (game.3f9a0c1d.wasm) or a version query (?v=...) change whenever the
// content does, so they may be kept for a year; everything else (index.html, the service
// worker script, the manifest) is asked again each time and answered 304 while unchanged.
const char* webCacheControl(const std::string& target);
// Whether an If-None-Match header's list holds this ETag (weak comparison, as that
// header wants; "*" matches any).
bool webETagMatches(const std::string& ifNoneMatch, const std::string& etag);

struct WebFileRequest {
  std::string target;         // as the request line has it, query included
  std::string acceptEncoding;  // the header's value, empty when absent
  std::string ifNoneMatch;     // likewise
};

struct WebFileReply {
  int status = 404;          // 200, 304 or 404
  std::string path;          // the file to send (FILE or FILE.gz); empty unless 200
  std::uint64_t size = 0;    // its size
  const char* contentType = "text/plain; charset=utf-8";
  const char* cacheControl = "no-cache";
  std::string etag;          // quoted, as it goes into the header
  bool gzip = false;         // Content-Encoding: gzip
  bool varies = false;       // a compressed copy exists: Vary: Accept-Encoding
};

// One worker's view of a site folder. The ETags are kept by file identity (device,
// inode, size, modification time), so a file is read for its hash once per change, not
// once per request.
class WebFiles {
 public:
  explicit WebFiles(std::string root) : root_(std::move(root)) {}
  WebFileReply reply(const WebFileRequest& req);
  const std::string& root() const { return root_; }

 private:
  std::string etagOf(const std::string& path);

  struct Known {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtime = 0;
    std::string etag;
  };
  std::string root_;
  std::unordered_map<std::string, Known> etags_;
};

}  // namespace server
