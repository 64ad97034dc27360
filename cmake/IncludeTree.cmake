# The one include folder of the project, SWITCHBACK_INCLUDE_DIR: includes are written from the top of the tree
# ("game/gameScript.h", "engine/render/camera.h"), but only what other folders may include is found there.
# Each top folder outside the engine is reached whole. Of an engine module only the headers at the top of its
# folder are public; a module keeps the headers only it uses in its own private/ folder, which its own target
# adds as a private include folder and nothing else can reach. The tree is made of links to the sources, so
# editing a header needs nothing more; a header added or moved in the engine remakes it on the next build.
set(SWITCHBACK_INCLUDE_DIR "${CMAKE_BINARY_DIR}/include")
file(MAKE_DIRECTORY "${SWITCHBACK_INCLUDE_DIR}")
foreach(dir ads app bench game main scenes tests tools util)
  if(EXISTS "${PROJECT_SOURCE_DIR}/${dir}" AND NOT EXISTS "${SWITCHBACK_INCLUDE_DIR}/${dir}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${dir}" "${SWITCHBACK_INCLUDE_DIR}/${dir}" SYMBOLIC)
  endif()
endforeach()

file(REMOVE_RECURSE "${SWITCHBACK_INCLUDE_DIR}/engine")
file(GLOB _engine_public_headers CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}"
     "${PROJECT_SOURCE_DIR}/engine/*/*.h")
foreach(header ${_engine_public_headers})
  get_filename_component(_folder "${SWITCHBACK_INCLUDE_DIR}/${header}" DIRECTORY)
  file(MAKE_DIRECTORY "${_folder}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${header}" "${SWITCHBACK_INCLUDE_DIR}/${header}" SYMBOLIC)
endforeach()
