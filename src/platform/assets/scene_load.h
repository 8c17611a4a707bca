#pragma once
// SceneLoad: a scene file read and parsed on a worker thread while frames go on.
// progress() runs from 0 to 0.9 while the file is read, stays at 0.9 while it is
// parsed, and becomes 1 in the frame that switches to the new scene. In a build without
// threads each advance() reads one chunk (and the last one parses) on the main thread.
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "assets/scene_data.h"
#include "compat/threads.h"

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
  // The steps of work(), shared by the worker and the threadless form.
  void open();
  void readChunk(int i);
  void parse();

  std::ifstream in_;
  std::string text_, readError_;
  std::size_t size_ = 0, chunk_ = 0;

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
#if GAME_HAS_THREADS
  std::thread worker_;
#endif
};

}  // namespace engine
