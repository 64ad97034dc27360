#!/usr/bin/env bash
# The web build: the whole game compiled to WebAssembly with Debian's emscripten, served as a static page.
#   tools/web.sh deps  [dir]         install the tool chain, fetch and build the C/C++ libraries for the web
#   tools/web.sh build [dir]         deps, then the page itself in DIR/page (default dir: build-web)
#   tools/web.sh serve [dir] [port]  serve DIR/page on http://127.0.0.1:PORT/ (default 8080)
#   tools/web.sh test  [dir]         build, then play the page in headless Chromium
#
# The libraries come from Debian's source packages, fetched by apt-get source with an apt configuration of
# the build folder's own (the machine's apt setup lists no source archives and is left as it is).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

CMD=${1:-build}
DIR=$(realpath -m "${2:-build-web}")
DEPS=$DIR/deps
PREFIX=$DEPS/prefix
JOBS=${JOBS:-$(nproc)}
((JOBS > 8)) && JOBS=8

# Debian's emscripten runs its JavaScript tools on node with Debian's node modules (acorn).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

PACKAGES=(emscripten dpkg-dev chromium python3)
SOURCES=(bullet sqlite3 libplist libsdl2 openssl)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
  done
  ((${#missing[@]})) || return 0
  if [[ $(id -u) -ne 0 ]]; then
    echo "web: these packages are missing; install them first with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "web: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# apt-get with a configuration that lives in the build folder: source lines of the machine's own release.
private_apt() {
  local apt=$DEPS/apt
  "apt-get" -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d" \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1 \
    -o APT::Sandbox::User=root "$@"
}

fetch_sources() {
  local apt=$DEPS/apt
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$DEPS/src"
  # shellcheck disable=SC1091
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  cat >"$apt/sources.list" <<EOF
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
EOF
  private_apt -qq update
  for s in "${SOURCES[@]}"; do
    if ! compgen -G "$DEPS/src/$s-[0-9]*/" >/dev/null; then
      # A security update that the mirror lacks falls back to the release's own version.
      (cd "$DEPS/src" && { private_apt -qq source --only-source "$s" ||
        private_apt -qq source --only-source "$s/$codename"; } 2>&1 | grep -v "^W: Download is performed" || true)
      compgen -G "$DEPS/src/$s-[0-9]*/" >/dev/null || { echo "web: cannot fetch the source of $s" >&2; exit 1; }
    fi
  done
}

srcdir() { compgen -G "$DEPS/src/$1-[0-9]*/" | head -1; }

build_libraries() {
  local flags="-O2 -pthread -fexceptions"
  mkdir -p "$PREFIX/lib" "$PREFIX/include" "$DEPS/obj"

  # Header libraries of the machine's own packages, copied so that no host header reaches the web compiler.
  if [[ ! -f $PREFIX/lib/libstb.a ]]; then
    echo "web: stb, Asio and tweeny headers"
    mkdir -p "$PREFIX/include/stb" "$DEPS/obj/stb"
    cp /usr/include/stb/stb_image.h /usr/include/stb/stb_image_write.h /usr/include/stb/stb_truetype.h \
      "$PREFIX/include/stb/"
    cp -r /usr/include/asio /usr/include/asio.hpp /usr/include/tweeny "$PREFIX/include/"
    # Debian's stb is a compiled library; its web twin is compiled here from the same headers.
    printf '%s\n' '#define STB_IMAGE_IMPLEMENTATION' '#include <stb/stb_image.h>' \
      '#define STB_IMAGE_WRITE_IMPLEMENTATION' '#include <stb/stb_image_write.h>' \
      '#define STB_TRUETYPE_IMPLEMENTATION' '#include <stb/stb_truetype.h>' >"$DEPS/obj/stb/stb.c"
    emcc $flags -I"$PREFIX/include" -c "$DEPS/obj/stb/stb.c" -o "$DEPS/obj/stb/stb.o"
    emar rcs "$PREFIX/lib/libstb.a" "$DEPS/obj/stb/stb.o"
  fi

  if [[ ! -f $PREFIX/lib/libBulletDynamics.a ]]; then
    echo "web: building Bullet"
    emcmake cmake -S "$(srcdir bullet)" -B "$DEPS/obj/bullet" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DBUILD_SHARED_LIBS=OFF -DBUILD_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
      -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF \
      -DINSTALL_LIBS=ON -DUSE_GLUT=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF >/dev/null
    cmake --build "$DEPS/obj/bullet" -j "$JOBS" \
      --target BulletDynamics BulletCollision LinearMath >/dev/null
    cmake --install "$DEPS/obj/bullet" >/dev/null 2>&1 || true
    # Only the three libraries the engine links are built; install them and their headers by hand.
    find "$DEPS/obj/bullet" -name 'lib*.a' -exec cp {} "$PREFIX/lib/" \;
    mkdir -p "$PREFIX/include/bullet"
    (cd "$(srcdir bullet)/src" && find . -name '*.h' -exec cp --parents {} "$PREFIX/include/bullet/" \;)
  fi

  if [[ ! -f $PREFIX/lib/libsqlite3.a ]]; then
    echo "web: building SQLite"
    local s
    s=$(srcdir sqlite3)
    mkdir -p "$DEPS/obj/sqlite3"
    # The amalgamation is generated with the machine's own compiler and Tcl, then compiled for the web.
    (cd "$DEPS/obj/sqlite3" && "$s/configure" --disable-tcl --disable-readline >/dev/null &&
      make -j "$JOBS" sqlite3.c >/dev/null &&
      emcc $flags -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=1 -c sqlite3.c -o sqlite3.o &&
      emar rcs "$PREFIX/lib/libsqlite3.a" sqlite3.o && cp sqlite3.h "$PREFIX/include/")
  fi

  if [[ ! -f $PREFIX/lib/libplist-2.0.a ]]; then
    echo "web: building libplist"
    local s
    s=$(srcdir libplist)
    mkdir -p "$DEPS/obj/libplist"
    # The release's sources, compiled as its Makefile.am lists them (the package's tree has no configure).
    local objs=()
    for c in libcnary/node.c libcnary/node_list.c src/base64.c src/bytearray.c src/hashtable.c \
      src/ptrarray.c src/time64.c src/xplist.c src/bplist.c src/plist.c; do
      emcc $flags -D_GNU_SOURCE -DHAVE_STRPTIME -DHAVE_MEMMEM -I"$s/include" -I"$s" -I"$s/src" -I"$s/libcnary/include" \
        -c "$s/$c" -o "$DEPS/obj/libplist/$(basename "$c" .c).o"
      objs+=("$DEPS/obj/libplist/$(basename "$c" .c).o")
    done
    mkdir -p "$PREFIX/include/plist"
    cp "$s/include/plist/plist.h" "$PREFIX/include/plist/"
    emar rcs "$PREFIX/lib/libplist-2.0.a" "${objs[@]}"
  fi

  if [[ ! -f $PREFIX/lib/libSDL2.a ]]; then
    echo "web: building SDL2 (audio only)"
    # SDL's configure makes some 300 checks; compiling them without linking each one into a page is
    # quicker and gives the same SDL_config.h.
    emcmake cmake -S "$(srcdir libsdl2)" -B "$DEPS/obj/sdl2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_C_FLAGS="$flags" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
      -DSDL_TEST=OFF -DSDL_THREADS=ON -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY >/dev/null
    cmake --build "$DEPS/obj/sdl2" -j "$JOBS" >/dev/null
    cmake --install "$DEPS/obj/sdl2" >/dev/null
  fi

  if [[ ! -f $PREFIX/lib/libcrypto.a ]]; then
    echo "web: building OpenSSL's libcrypto"
    local s
    s=$(srcdir openssl)
    rm -rf "$DEPS/obj/openssl" && cp -r "$s" "$DEPS/obj/openssl"
    (cd "$DEPS/obj/openssl" &&
      emconfigure ./Configure linux-generic32 no-asm no-shared no-sock no-dso no-engine \
        no-afalgeng no-ui-console no-tests \
        --prefix="$PREFIX" CFLAGS="$flags -DOPENSSL_NO_SECURE_MEMORY" >/dev/null &&
      sed -i 's/^CROSS_COMPILE=.*/CROSS_COMPILE=/' Makefile &&
      emmake make -j "$JOBS" build_generated >/dev/null && emmake make -j "$JOBS" libcrypto.a >/dev/null &&
      cp libcrypto.a "$PREFIX/lib/" && cp -r include/openssl "$PREFIX/include/")
  fi
}

deps() {
  install_packages
  fetch_sources
  build_libraries
}

build() {
  deps
  # The sounds are written by the generator built for this machine, into the folder that the page packs.
  mkdir -p "$DIR/app/assets/StreamingAssets"
  c++ -std=c++20 -O2 -I"$ROOT" "$ROOT"/tools/sound_generator/*.cpp -o "$DIR/sound_generator"
  "$DIR/sound_generator" "$DIR/app/assets/sounds" >/dev/null
  emcmake cmake -S "$ROOT" -B "$DIR/app" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSWITCHBACK_WEB_PREFIX="$PREFIX" \
    -DSWITCHBACK_TESTS=OFF -DSWITCHBACK_BENCH=OFF -DSWITCHBACK_WEB_PAGE="$DIR/page" >/dev/null
  cmake --build "$DIR/app" -j "$JOBS" --target switchback
  echo "web: the page is in $DIR/page"
}

case $CMD in
  deps) deps ;;
  build) build ;;
  serve) exec python3 "$ROOT/tools/web_serve.py" "$DIR/page" "${3:-8080}" ;;
  test)
    build
    exec node --experimental-websocket "$ROOT/tests/e2e/web/browser_test.mjs" "$DIR/page"
    ;;
  *)
    echo "usage: tools/web.sh deps|build|serve|test [dir] [port]" >&2
    exit 2
    ;;
esac
