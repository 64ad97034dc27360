#pragma once
// Shaders and materials. A shader is one of the built-in programs, found by name:
//   "unlit"        colour x main texture, no lighting;
//   "lit"          colour x main texture, lit by the directional lights and the ambient light;
//   "transparent"  like unlit, alpha-blended over what is behind, drawn after opaque things, back to front.
// A material is a colour, a main texture and a shader; renderers share one or own a copy (MeshRenderer).
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Texture;

class Shader : public Object {
  public:
    enum class Kind { Unlit, Lit, Transparent };
    // The built-in shader of that name, or nullptr (with a warning in the log) for an unknown one.
    static Shader* find(std::string_view name);
    static Shader* unlit();
    static Shader* lit();
    static Shader* transparent();

    Kind kind() const { return kind_; }
    bool isTransparent() const { return kind_ == Kind::Transparent; }

  private:
    Shader(std::string name, Kind kind) : Object(std::move(name)), kind_(kind) {}
    Kind kind_;
};

class Material : public Object {
  public:
    // Without a shader the material uses "lit".
    explicit Material(Shader* shader = nullptr, std::string name = "Material");
    Material(const Material& other);  // same colour, texture and shader; a new object
    static std::shared_ptr<Material> create(std::string_view shaderName = "lit",
                                            Color color = Color::white());

    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }

    // The main texture, or nullptr when none is set or the texture has been destroyed.
    Texture* mainTexture() const;
    void setMainTexture(std::shared_ptr<Texture> texture) { texture_ = std::move(texture); }
    const std::shared_ptr<Texture>& mainTextureHandle() const { return texture_; }

    Shader* shader() const { return shader_; }
    // nullptr keeps the shader as it is (an unknown name gave nullptr and a warning already).
    void setShader(Shader* shader) {
        if (shader) shader_ = shader;
    }

  private:
    Color color_ = Color::white();
    std::shared_ptr<Texture> texture_;
    Shader* shader_;
};

}  // namespace engine
