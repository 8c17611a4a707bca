#include "server/web_fd_limit.h"

#include <sys/resource.h>

#include <algorithm>

namespace server {

namespace {
constexpr long kSpare = 64;          // the process's own, whatever the peers
constexpr long kPerWorker = 8;       // each worker's listeners, its loop, a watched copy of the ENet socket
}  // namespace

int peersForOpenFiles(long limit, int maxPeers, int workers) {
  workers = std::max(1, workers);
  long room = (limit - kSpare - kPerWorker * workers) / workers;
  return static_cast<int>(std::clamp<long>(room, 1, maxPeers));
}

int fitPeersToOpenFiles(int maxPeers, int workers, const std::function<void(const std::string&)>& log) {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return maxPeers;
  if (rl.rlim_cur != rl.rlim_max) {
    rlimit raised = rl;
    raised.rlim_cur = rl.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
  }
  long limit = rl.rlim_cur == RLIM_INFINITY ? 1L << 20 : static_cast<long>(rl.rlim_cur);
  int fits = peersForOpenFiles(limit, maxPeers, workers);
  if (fits < maxPeers && log)
    log("the open-file limit is " + std::to_string(limit) + ": at most " + std::to_string(fits) + " peers a worker, not " +
        std::to_string(maxPeers) + " (raise the hard limit, e.g. LimitNOFILE= in the unit, to take more)");
  return fits;
}

}  // namespace server
