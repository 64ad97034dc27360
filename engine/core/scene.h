#pragma once
// Scenes: built by code, registered by name, loaded in place of the others or added to them.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"

namespace engine {

class Scene {
  public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    ~Scene();
    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_.items(); }
    size_t rootCount() const { return roots_.size(); }
    // Templates belong to the scene that made them and go away with it.
    void keepTemplate(Ref<SceneObject> t) { templates_.push_back(std::move(t)); }

  private:
    friend class SceneObject;
    friend class Engine;
    friend void dontDestroyOnLoad(SceneObject&);
    friend Ref<SceneObject> instantiate(const SceneObject&, Vector3, Quaternion, SceneObject*);
    std::string name_;
    ObjectList roots_;
    std::vector<Ref<SceneObject>> templates_;
};

enum class LoadSceneMode { Single, Additive };
using SceneBuilder = std::function<void(Scene&)>;

}  // namespace engine
