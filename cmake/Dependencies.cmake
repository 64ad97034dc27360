# Every third-party library comes from a Debian package (tools/setup.sh installs them).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Xlib: the windowed host takes the X errors of a failing GL driver instead of letting Xlib end the process.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio_standalone INTERFACE)
target_include_directories(asio_standalone SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(asio_standalone INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio_standalone INTERFACE Threads::Threads)

find_path(TWEENY_INCLUDE_DIR tweeny/tweeny.h REQUIRED)
add_library(tweeny_headers INTERFACE)
target_include_directories(tweeny_headers SYSTEM INTERFACE ${TWEENY_INCLUDE_DIR})

if(SWITCHBACK_TESTS)
  find_package(GTest REQUIRED)
endif()
if(SWITCHBACK_BENCH)
  find_package(benchmark REQUIRED)
endif()
