/*
 * Turns scene names and resource paths into files under one root folder and keeps what it has
 * parsed. What callers pass in is checked before it is joined to the root, so a path that leaves
 * the folder fails without touching the disk. The scene list and each template are read on first
 * use and then served from memory, so a later edit on disk goes unseen.
 */
#include "assets/assets.h"

#include <filesystem>

#include "base/relative_path.h"

namespace engine {

namespace fs = std::filesystem;

bool isSafeRelativePath(std::string_view p) { return base::isSafeRelativePath(p); }

Assets::Assets(std::string root) : root_(std::move(root)) {}

const std::vector<std::string>& Assets::sceneList() {
  // A missing list file counts as an empty list, so sceneName then gives nullopt for every index.
  if (!list_) {
    list_.emplace();
    std::string path = root_ + "/scenes/list.json";
    if (fs::exists(path)) {
      auto doc = readJsonFile(path, "scenes/list.json");
      if (!doc.is_array()) throw SceneError("scenes/list.json: expected a list of scene names");
      for (auto& n : doc) {
        if (!n.is_string()) throw SceneError("scenes/list.json: expected a list of scene names");
        list_->push_back(n.get<std::string>());
      }
    }
  }
  return *list_;
}

std::optional<std::string> Assets::sceneName(int index) {
  auto& l = sceneList();
  if (index < 0 || index >= static_cast<int>(l.size())) return std::nullopt;
  return l[index];
}

std::string Assets::scenePath(std::string_view name) const {
  std::string n(name);
  // "a/b" stays inside the folder and passes the first check, yet it is no scene name, so slashes
  // are refused separately.
  if (!isSafeRelativePath(n) || n.find('/') != std::string::npos)
    throw SceneError("scene name '" + n + "' is not a plain name");
  std::string path = root_ + "/scenes/" + n + ".json";
  if (!fs::exists(path)) throw SceneError("scenes/" + n + ".json: no such scene");
  return path;
}

bool Assets::isTemplatePath(std::string_view p) const {
  return isSafeRelativePath(p) && fs::exists(root_ + "/templates/" + std::string(p) + ".json");
}

const Template& Assets::templ(std::string_view resourcePath) {
  auto it = templates_.find(resourcePath);
  if (it != templates_.end()) return *it->second;
  std::string p(resourcePath);
  if (!isSafeRelativePath(p)) throw SceneError("template '" + p + "': not a path inside templates/");
  std::string file = "templates/" + p + ".json";
  auto root = parseTemplate(readJsonFile(root_ + "/" + file, file), file);
  // The template sits behind its own pointer, so references handed out stay valid while the map
  // grows; template fields hold such pointers. A load that throws adds nothing, and the next call
  // reads the file again.
  auto t = std::make_unique<Template>(p, file, std::move(root));
  return *templates_.emplace(p, std::move(t)).first->second;
}

std::optional<std::string> Assets::resolve(std::string_view relative) const {
  if (!isSafeRelativePath(relative)) return std::nullopt;
  std::string path = root_ + "/" + std::string(relative);
  if (!fs::exists(path)) return std::nullopt;
  return path;
}

}  // namespace engine
