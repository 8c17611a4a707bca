#pragma once
// The web port holds a file descriptor for every connection, the ENet side one a worker:
// with Debian's soft limit of 1,024 a service of 4,000 peers runs out long before it
// is full. At start the soft limit is raised as far as the hard one allows.
#include <functional>
#include <string>

namespace server {

// Raises the soft RLIMIT_NOFILE to the hard one and returns the peers per worker that
// the limit then allows: maxPeers itself when it fits, less (at least 1) when it does not,
// in which case log hears of it. Descriptors the process needs besides connections
// (listeners, the loop's own, Redis, logs) are kept aside.
int fitPeersToOpenFiles(int maxPeers, int workers, const std::function<void(const std::string&)>& log);

// The arithmetic of it, apart from the process (for tests): peers per worker that
// `limit` descriptors allow.
int peersForOpenFiles(long limit, int maxPeers, int workers);

}  // namespace server
