/*
 * Each method holds the one mutex for its whole body, so a lookup and the change after it are a
 * single step to other threads.
 */
#include "server/address_counts.h"

namespace server {

int AddressCounts::add(const std::string& key) {
  std::lock_guard lock(mutex_);
  return ++counts_[key];
}

bool AddressCounts::addWithin(const std::string& key, int limit) {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(key);
  // With limit 3, a key at 2 goes to 3 and a key at 3 is refused.
  if (limit > 0 && it != counts_.end() && it->second >= limit) return false;
  if (it == counts_.end()) counts_.emplace(key, 1);
  else ++it->second;
  return true;
}

void AddressCounts::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(key);
  // Erasing at zero keeps past addresses from piling up; an unknown key is ignored.
  if (it != counts_.end() && --it->second <= 0) counts_.erase(it);
}

int AddressCounts::count(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(key);
  return it == counts_.end() ? 0 : it->second;
}

}  // namespace server
