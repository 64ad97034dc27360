/*
 * Maps paths to assets for the whole process and falls back to disk when a path is not in the
 * table. Both load and loadOwned go through find, which checks the path, then the table, then
 * hands over to fromFile. A file that loads is entered in the table, so the next lookup of that
 * path does not read it again.
 */
#include "engine/core/resources.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/core/log.h"

namespace engine {

namespace {

struct Entry {
    std::shared_ptr<Object> owned;  // set for assets the resources own
    Ref<Object> ref;                // the asset either way
};

struct State {
    std::map<std::string, Entry, std::less<>> assets;
    std::vector<std::pair<std::string, Resources::FileLoader>> loaders;  // by extension, in order added
    std::string folder;
};

State& state() {
    static State s;
    return s;
}

// Paths name assets inside the resources: relative, and never climbing out.
bool safePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
    // Whole path parts are compared, so "a/../b" is refused while "a..b/c" passes.
    for (const auto& part : std::filesystem::path(path))
        if (part == "..") return false;
    return true;
}

Entry* fromFile(std::string_view path) {
    State& s = state();
    if (s.folder.empty()) return nullptr;
    std::error_code ec;
    for (auto& [ext, loader] : s.loaders) {
        // With folder "res", path "UI/Loading" and extension ".png" this tries
        // "res/UI/Loading.png".
        std::string file = s.folder + "/" + std::string(path) + ext;
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        std::shared_ptr<Object> asset = loader(file);
        // A loader that returns nothing does not end the search: later entries, even for the same
        // extension, still get their turn.
        if (!asset) continue;
        Entry& e = s.assets[std::string(path)];
        // Taken before the move below, which leaves asset empty.
        e.ref = Ref<Object>(asset.get());
        e.owned = std::move(asset);
        // Map nodes do not move when others are added, so the pointer holds until this entry is
        // erased.
        return &e;
    }
    return nullptr;
}

Entry* find(std::string_view path) {
    if (!safePath(path)) return nullptr;
    State& s = state();
    auto it = s.assets.find(path);
    if (it != s.assets.end()) {
        if (it->second.ref) return &it->second;
        s.assets.erase(it);  // destroyed since it was registered
    }
    return fromFile(path);
}

}  // namespace

void Resources::add(const std::string& path, std::shared_ptr<Object> asset) {
    if (!asset) throw std::invalid_argument("Resources::add: no asset for " + path);
    Entry& e = state().assets[path];
    e.ref = Ref<Object>(asset.get());
    e.owned = std::move(asset);
}

void Resources::add(const std::string& path, Object& asset) {
    Entry& e = state().assets[path];
    e.ref = Ref<Object>(&asset);
    // Lets go of an owned asset that had this path before; loadOwned then returns nullptr here
    // although load finds the object.
    e.owned.reset();
}

bool Resources::remove(const std::string& path) {
    return state().assets.erase(path) > 0;
}

void Resources::addFileLoader(std::vector<std::string> extensions, FileLoader loader) {
    // The loader is copied, not moved, because each extension keeps its own.
    for (auto& ext : extensions) state().loaders.emplace_back(std::move(ext), loader);
}

void Resources::setFolder(std::string folder) {
    state().folder = std::move(folder);
}

const std::string& Resources::folder() {
    return state().folder;
}

Object* Resources::load(std::string_view path) {
    Entry* e = find(path);
    return e ? e->ref.get() : nullptr;
}

std::shared_ptr<Object> Resources::loadOwned(std::string_view path) {
    Entry* e = find(path);
    return e ? e->owned : nullptr;
}

void Resources::clear() {
    state().assets.clear();
}

}  // namespace engine
