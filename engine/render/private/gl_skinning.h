#pragma once
// Skinned meshes on the OpenGL device: the vertex shader that bends a mesh by its bones, and the vertex
// arrays of skinned renderers (positions, normals, texture coordinates, four bone indices and weights).
// Internal to engine/render; this header carries no GL types.
#include <memory>
#include <string>

namespace engine {

class SkinnedMeshRenderer;

namespace gl_skinning {

// The vertex shader, around the lighting code that the scene shaders share. Its bone matrices are the
// uniform array uBones (mesh space -> world space).
std::string vertexShader(const char* common);

// A vertex array and its index count (GL names, kept out of this header).
struct Geometry {
    unsigned int vao = 0;
    int count = 0;
};
// The renderer's vertex array, uploaded again when its mesh or weights changed. deviceAlive is the device's
// flag: once the device is gone, the renderer's data leaves the handles alone.
const Geometry* geometry(const SkinnedMeshRenderer& renderer, const std::shared_ptr<bool>& deviceAlive);

}  // namespace gl_skinning
}  // namespace engine
