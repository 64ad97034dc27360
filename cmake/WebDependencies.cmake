# The web build's libraries: the same targets as on the desktop, over the static WebAssembly libraries that
# tools/web.sh builds from Debian's source packages into SWITCHBACK_WEB_PREFIX. WebGL comes from emscripten.
set(SWITCHBACK_WEB_PREFIX "" CACHE PATH "Folder of the libraries built for the web (tools/web.sh deps)")
set(SWITCHBACK_WEB_PAGE "${CMAKE_BINARY_DIR}/page" CACHE PATH "Folder of the web page")
if(NOT EXISTS "${SWITCHBACK_WEB_PREFIX}/lib/libsqlite3.a")
  message(FATAL_ERROR "no web libraries in '${SWITCHBACK_WEB_PREFIX}': run tools/web.sh build")
endif()
set(_web "${SWITCHBACK_WEB_PREFIX}")

# Threads everywhere: the timers, the ad network and the web loader keep their worker threads.
add_compile_options(-pthread -fexceptions)
# What the tool chain's C++ library (libc++ 13) lacks of C++20, named where the standard puts it.
add_compile_options("SHELL:$<$<COMPILE_LANGUAGE:CXX>:-isystem ${PROJECT_SOURCE_DIR}/cmake/web_compat>")
add_link_options(-pthread -fexceptions)

function(switchback_web_library name)
  cmake_parse_arguments(W "" "" "INCLUDES;LIBS;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(_libs "")
  foreach(l ${W_LIBS})
    list(APPEND _libs "${_web}/lib/lib${l}.a")
  endforeach()
  set(_incs "${_web}/include")
  foreach(i ${W_INCLUDES})
    list(APPEND _incs "${_web}/include/${i}")
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_incs}"
    INTERFACE_LINK_LIBRARIES "${_libs}" INTERFACE_COMPILE_OPTIONS "${W_OPTIONS}")
endfunction()

switchback_web_library(PkgConfig::SDL2 INCLUDES SDL2 LIBS SDL2)
switchback_web_library(PkgConfig::EPOXY)
switchback_web_library(PkgConfig::EGL)
switchback_web_library(PkgConfig::BULLET INCLUDES bullet LIBS BulletDynamics BulletCollision LinearMath)
switchback_web_library(PkgConfig::STB LIBS stb)
switchback_web_library(PkgConfig::SQLITE3 LIBS sqlite3)
switchback_web_library(PkgConfig::CURL)
switchback_web_library(PkgConfig::PLIST LIBS plist-2.0)
switchback_web_library(PkgConfig::CRYPTO LIBS crypto)

add_library(asio_standalone INTERFACE)
target_include_directories(asio_standalone SYSTEM INTERFACE "${_web}/include")
target_compile_definitions(asio_standalone INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)

add_library(tweeny_headers INTERFACE)
target_include_directories(tweeny_headers SYSTEM INTERFACE "${_web}/include")
