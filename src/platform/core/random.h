#pragma once
// Uniform random draws from the world's seeded generator. Tests and scripts can queue
// exact values that the next draws return instead (a queued value is returned as it
// stands by a float draw and truncated by an integer draw).
#include <cstdint>
#include <deque>
#include <random>

namespace engine {

class Random {
 public:
  explicit Random(std::uint32_t seed = 12345) : gen_(seed) {}
  void seed(std::uint32_t s) { gen_.seed(s); }

  // A float in [a, b], both bounds included.
  float range(float a, float b);
  // An integer in [a, b): the upper bound is excluded; a when the range is empty.
  int range(int a, int b);
  // A float in [0, 1].
  float value() { return range(0.0f, 1.0f); }

  void queue(double v) { queued_.push_back(v); }
  void clearQueue() { queued_.clear(); }
  std::size_t queued() const { return queued_.size(); }

 private:
  std::mt19937 gen_;
  std::deque<double> queued_;
};

}  // namespace engine
