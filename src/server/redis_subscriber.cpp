// RedisDirectory's subscriber: the thread that hears the change channel and hands each
// message to the mirror. A connection lost or gone silent is made again, and the keeper
// is asked to read the directory anew, for whatever was said meanwhile.
#include "server/redis_directory.h"

#include <hiredis/hiredis.h>
#include <poll.h>

#include <algorithm>

namespace server {

bool RedisDirectory::subscribe(Conn& c) {
  auto r = c.run({"SUBSCRIBE", channel_});
  return r && r->type == REDIS_REPLY_ARRAY;
}

void RedisDirectory::runSubscriber() {
  std::unique_ptr<Conn> c = std::move(sub_);
  bool lost = false;
  // A connection that went quiet may be half open (a peer gone without a word): a ping
  // after a silence, and a new connection when not even that is answered.
  const auto quiet = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(2 * s_.keepAliveSeconds));
  auto lastHeard = Clock::now();
  bool pinged = false;
  auto drop = [&] {
    c.reset();
    lost = true;
  };
  while (running_) {
    if (!c) {
      c = connect(std::max(s_.commandSeconds, 1.0), nullptr);
      if (!c || !subscribe(*c)) {
        c.reset();
        for (int i = 0; i < 5 && running_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      if (lost) {
        ++n_.reconnects;
        lost = false;
      }
      lastHeard = Clock::now();
      pinged = false;
      // Whatever was said while we were away: the keeper reads the directory again.
      {
        std::lock_guard lock(mu_);
        resyncWanted_ = true;
      }
      wake_.notify_all();
    }
    void* raw = nullptr;
    if (redisReaderGetReply(c->c->reader, &raw) != REDIS_OK) {
      drop();
      continue;
    }
    if (raw) {
      Conn::Reply r(static_cast<redisReply*>(raw));
      lastHeard = Clock::now();
      pinged = false;
      if (r->type == REDIS_REPLY_ARRAY && r->elements == 3 && r->element[0]->type == REDIS_REPLY_STRING &&
          std::string(r->element[0]->str, r->element[0]->len) == "message" &&
          r->element[2]->type == REDIS_REPLY_STRING)
        mirror_.takeMessage(std::string_view(r->element[2]->str, r->element[2]->len));
      continue;
    }
    pollfd pfd{c->c->fd, POLLIN, 0};
    int n = ::poll(&pfd, 1, 200);
    if (n > 0) {
      if (redisBufferRead(c->c) != REDIS_OK) drop();
      continue;
    }
    auto now = Clock::now();
    if (!pinged && now - lastHeard > quiet) {
      redisAppendCommand(c->c, "PING");
      int done = 0;
      while (!done)
        if (redisBufferWrite(c->c, &done) != REDIS_OK) break;
      if (!done) drop();
      pinged = true;
    } else if (pinged && now - lastHeard > 2 * quiet) {
      if (s_.log) s_.log("directory: the change channel went silent; subscribing again");
      drop();
    }
  }
}

}  // namespace server
