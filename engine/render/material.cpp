/*
 * Hands out the three built-in shaders, each a function-local static made on first use, and builds
 * materials that point at them without owning them.
 */
#include "engine/render/material.h"

#include "engine/core/log.h"
#include "engine/render/texture.h"

namespace engine {

Shader* Shader::unlit() {
    static Shader s("unlit", Kind::Unlit);
    return &s;
}
Shader* Shader::lit() {
    static Shader s("lit", Kind::Lit);
    return &s;
}
Shader* Shader::transparent() {
    static Shader s("transparent", Kind::Transparent);
    return &s;
}

Shader* Shader::find(std::string_view name) {
    for (Shader* s : {unlit(), lit(), transparent()})
        if (s->name() == name) return s;
    log::warning("no shader named \"" + std::string(name) + "\"");
    return nullptr;
}

// shader_ is therefore never null, also when create() passes on the nullptr of an unknown name:
// such a material is drawn as "lit".
Material::Material(Shader* shader, std::string name)
    : Object(std::move(name)), shader_(shader ? shader : Shader::lit()) {}

// The texture is shared with the original, not duplicated.
Material::Material(const Material& o)
    : Object(o), color_(o.color_), texture_(o.texture_), shader_(o.shader_) {}

std::shared_ptr<Material> Material::create(std::string_view shaderName, Color color) {
    auto m = std::make_shared<Material>(Shader::find(shaderName));
    m->setColor(color);
    return m;
}

Texture* Material::mainTexture() const {
    return texture_ && !texture_->isDestroyed() ? texture_.get() : nullptr;
}

}  // namespace engine
