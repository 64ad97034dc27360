#pragma once
// The application's resources: assets (templates, textures, pictures, anything that is an engine Object)
// found by a path such as "UI/Loading". Content code registers what it builds; what is not registered is
// looked for as a file in the resources folder (the asset folder's "Resources"), read by the loaders that
// the engine's modules add for their file kinds (the render module reads pictures), and kept once read.
//
//   Resources::add("UI/Watermark", templateObject);
//   Texture2D* t = Resources::load<Texture2D>("UI/Loading");   // registered, or Resources/UI/Loading.png
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class Resources {
  public:
    // Registers an asset the resources own (a texture, a mesh, ...), replacing one of the same path.
    static void add(const std::string& path, std::shared_ptr<Object> asset);
    // Registers an object owned elsewhere (a template); it counts as absent once it is destroyed.
    static void add(const std::string& path, Object& asset);
    static bool remove(const std::string& path);

    // Reads a file of the resources folder into an asset; nullptr when it cannot (the loader logs why).
    using FileLoader = std::function<std::shared_ptr<Object>(const std::string& file)>;
    // Files with these extensions (".png") go to the loader; the first loader added for one wins.
    static void addFileLoader(std::vector<std::string> extensions, FileLoader loader);
    static void setFolder(std::string folder);
    static const std::string& folder();

    // The asset under path: a registered one, else a file of the resources folder named path plus one of
    // the loaders' extensions. nullptr when there is none, or when the path is empty, absolute or leads
    // out of the folder ("..").
    static Object* load(std::string_view path);
    template <class T>
    static T* load(std::string_view path) {
        return dynamic_cast<T*>(load(path));
    }
    // The owning handle of an asset the resources own (not of a registered template), or nullptr.
    template <class T>
    static std::shared_ptr<T> loadShared(std::string_view path) {
        return std::dynamic_pointer_cast<T>(loadOwned(path));
    }

    // Forgets every asset registered or read so far (tests); the loaders and the folder stay.
    static void clear();

  private:
    static std::shared_ptr<Object> loadOwned(std::string_view path);
};

}  // namespace engine
