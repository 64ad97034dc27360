#pragma once
// Counts of the OpenGL objects the device makes and frees (textures, framebuffers, renderbuffers, buffers,
// vertex arrays), so that tests can see that steady work allocates nothing new.
namespace engine::gl_objects {

inline long created = 0;
inline long live = 0;

inline void made(long n) {
    created += n;
    live += n;
}
inline void freed(long n) {
    live -= n;
}

}  // namespace engine::gl_objects
