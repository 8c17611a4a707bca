/*
 * Reads a scene file in kChunks pieces, parses it, and holds the scene or the error text for
 * takeScene(). With threads, work() runs the whole sequence on its own thread and shares the
 * counters, the cancel flag and the outcome under m_; without them, each advance() does one step
 * of it. In lockstep the two sides take turns through grants_ and taken_.
 */
#include "assets/scene_load.h"

#include <vector>

namespace engine {

SceneLoad::SceneLoad(std::string name, std::string path, std::string file, bool lockstep)
    : name_(std::move(name)), path_(std::move(path)), file_(std::move(file)), lockstep_(lockstep) {
#if GAME_HAS_THREADS
  worker_ = std::thread([this] { work(); });
#else
  open();
#endif
}

SceneLoad::~SceneLoad() {
  {
    std::lock_guard lock(m_);
    // The worker looks at this only between chunks, so the join below waits out a chunk or a parse
    // already under way. It has to wait, because the worker uses this object's members until it
    // returns.
    cancel_ = true;
  }
  cv_.notify_all();
#if GAME_HAS_THREADS
  if (worker_.joinable()) worker_.join();
#endif
}

void SceneLoad::open() {
  in_.open(path_, std::ios::binary | std::ios::ate);
  // An unreadable file counts as empty: its chunks still run and move the progress, and parse()
  // then passes the error on.
  if (!in_) readError_ = file_ + ": cannot be read";
  size_ = in_ ? static_cast<std::size_t>(in_.tellg()) : 0;
  if (in_) in_.seekg(0);
  text_.resize(size_);
  // Rounded up so that nine chunks cover the file: 100 bytes give 12, which makes eight full
  // chunks and a last one of 4.
  chunk_ = (size_ + kChunks - 1) / kChunks;
}

void SceneLoad::readChunk(int i) {
  std::size_t from = std::min(size_, chunk_ * i), to = std::min(size_, chunk_ * (i + 1));
  if (in_ && to > from) in_.read(text_.data() + from, static_cast<std::streamsize>(to - from));
  {
    std::lock_guard lock(m_);
    ++taken_;
    progress_.store(0.9f * static_cast<float>(i + 1) / kChunks);
  }
  cv_.notify_all();
}

void SceneLoad::parse() {
  std::optional<SceneData> scene;
  std::string error = std::move(readError_);
  if (error.empty()) {
    try {
      nlohmann::json doc;
      try {
        doc = nlohmann::json::parse(text_);
      } catch (const nlohmann::json::exception& e) {
        // Bad syntax, or a number beyond a double (1e400), which the parser throws as
        // out of range: neither may escape this thread.
        throw SceneError(file_ + ": not valid JSON: " + e.what());
      }
      scene = parseScene(doc, file_, name_);
    } catch (const SceneError& e) {
      error = e.what();
    }
  }
  text_.clear();
  {
    std::lock_guard lock(m_);
    scene_ = std::move(scene);
    error_ = std::move(error);
    finished_.store(true);
  }
  cv_.notify_all();
}

void SceneLoad::work() {
  open();
  for (int i = 0; i < kChunks; ++i) {
    {
      std::unique_lock lock(m_);
      if (lockstep_) cv_.wait(lock, [&] { return cancel_ || grants_ > taken_; });
      if (cancel_) return;
    }
    readChunk(i);
  }
  parse();
}

void SceneLoad::advance() {
#if !GAME_HAS_THREADS
  // One step per frame, so the loading screen still moves.
  if (finished_.load()) return;
  if (taken_ < kChunks) readChunk(taken_);
  else parse();
  return;
#endif
  if (!lockstep_ || finished_.load()) return;
  std::unique_lock lock(m_);
  if (taken_ < kChunks) {
    ++grants_;
    cv_.notify_all();
  }
  // Waits for the chunk just granted, and after the last one for the parse.
  cv_.wait(lock, [&] { return finished_.load() || (taken_ >= grants_ && taken_ < kChunks); });
}

bool SceneLoad::parsed() const { return finished_.load(); }

SceneData SceneLoad::takeScene() {
  std::lock_guard lock(m_);
  if (!error_.empty()) throw SceneError(error_);
  if (!scene_) throw SceneError(file_ + ": load was cancelled");
  return std::move(*scene_);
}

}  // namespace engine
