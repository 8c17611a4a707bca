#include "core/random.h"

namespace engine {

// The generator's raw 32-bit draws are mapped by hand: the standard distributions are
// not the same on every library, and replays must be.
float Random::range(float a, float b) {
  if (!queued_.empty()) {
    double v = queued_.front();
    queued_.pop_front();
    return static_cast<float>(v);
  }
  double u = static_cast<double>(gen_()) / 4294967295.0;  // [0, 1] inclusive
  return static_cast<float>(a + (static_cast<double>(b) - a) * u);
}

int Random::range(int a, int b) {
  if (!queued_.empty()) {
    double v = queued_.front();
    queued_.pop_front();
    return static_cast<int>(v);
  }
  if (b <= a) return a;
  std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
  return static_cast<int>(a + static_cast<std::int64_t>(gen_() % span));
}

}  // namespace engine
