#include "assets/scene_load.h"

#include <fstream>
#include <vector>

namespace engine {

SceneLoad::SceneLoad(std::string name, std::string path, std::string file, bool lockstep)
    : name_(std::move(name)), path_(std::move(path)), file_(std::move(file)), lockstep_(lockstep) {
  worker_ = std::thread([this] { work(); });
}

SceneLoad::~SceneLoad() {
  {
    std::lock_guard lock(m_);
    cancel_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void SceneLoad::work() {
  std::string text;
  std::string error;
  std::ifstream in(path_, std::ios::binary | std::ios::ate);
  if (!in) error = file_ + ": cannot be read";
  std::size_t size = in ? static_cast<std::size_t>(in.tellg()) : 0;
  if (in) in.seekg(0);
  text.resize(size);
  std::size_t chunk = (size + kChunks - 1) / kChunks;
  for (int i = 0; i < kChunks; ++i) {
    {
      std::unique_lock lock(m_);
      if (lockstep_) cv_.wait(lock, [&] { return cancel_ || grants_ > taken_; });
      if (cancel_) return;
    }
    std::size_t from = std::min(size, chunk * i), to = std::min(size, chunk * (i + 1));
    if (in && to > from) in.read(text.data() + from, static_cast<std::streamsize>(to - from));
    {
      std::lock_guard lock(m_);
      ++taken_;
      progress_.store(0.9f * static_cast<float>(i + 1) / kChunks);
    }
    cv_.notify_all();
  }
  std::optional<SceneData> scene;
  if (error.empty()) {
    try {
      nlohmann::json doc;
      try {
        doc = nlohmann::json::parse(text);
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
  {
    std::lock_guard lock(m_);
    scene_ = std::move(scene);
    error_ = std::move(error);
    finished_.store(true);
  }
  cv_.notify_all();
}

void SceneLoad::advance() {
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
