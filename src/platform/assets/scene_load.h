#pragma once
// SceneLoad: a scene file read and parsed on a worker thread while frames go on.
// progress() runs from 0 to 0.9 while the file is read, stays at 0.9 while it is
// parsed, and becomes 1 in the frame that switches to the new scene.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "assets/scene_data.h"

namespace engine {

class SceneLoad {
 public:
  // In lockstep the worker reads one chunk each time the frame lets it (advance()), so a
  // replay sees the same progress in the same frames.
  SceneLoad(std::string name, std::string path, std::string file, bool lockstep);
  ~SceneLoad();
  SceneLoad(const SceneLoad&) = delete;
  SceneLoad& operator=(const SceneLoad&) = delete;

  const std::string& name() const { return name_; }
  float progress() const { return progress_.load(); }
  bool isDone() const { return progress_.load() >= 1.0f; }

  // Engine side, on the main thread.
  void advance();        // lets a lockstep worker take its next chunk, and waits for it
  bool parsed() const;   // the worker has finished (with a scene or an error)
  void finish() { progress_.store(1.0f); }
  // The parsed scene; throws SceneError if the worker failed.
  SceneData takeScene();

  static constexpr int kChunks = 9;

 private:
  void work();

  std::string name_, path_, file_;
  bool lockstep_;
  std::atomic<float> progress_{0};
  std::atomic<bool> finished_{false};
  std::mutex m_;
  std::condition_variable cv_;
  int grants_ = 0;   // chunks the main thread has allowed (lockstep)
  int taken_ = 0;    // chunks the worker has read
  bool cancel_ = false;
  std::optional<SceneData> scene_;
  std::string error_;
  std::thread worker_;
};

}  // namespace engine
