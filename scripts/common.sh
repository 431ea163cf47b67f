# Shared set-up of the build and test scripts; sourced, never run on its own.
#
#   ensure_packages   installs the Debian packages the build and the tests need
#   ensure_deps       builds bzip2 and libcrypto for i686 into the cache (once per version)
#   configure_build   configures the CMake build tree
#   wine_env          private Wine prefix inside the build tree, null graphics driver,
#                     persistent wineserver with its streams detached from ours
#   build_native      configures and builds the native Linux sanitizer build
#                     (cmake/native/, 32-bit, clang, ASan + UBSan, libFuzzer) in build-native

set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build}
NATIVE_BUILD=${NATIVE_BUILD_DIR:-$ROOT/build-native}
DEPS_CACHE=${QVR_DEPS_CACHE:-/var/cache/qvr-deps}
JOBS=${JOBS:-$(nproc)}

log() { printf '== %s\n' "$*" >&2; }

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

PACKAGES=(
    cmake ninja-build make perl python3 dpkg-dev
    g++-mingw-w64-i686-posix
    wine wine32:i386
    googletest
    libtiff-tools libimage-exiftool-perl libjpeg-turbo-progs imagemagick
    liblcms2-dev
    xvfb xauth
    clang-14 libclang-rt-14-dev libc6-dev-i386 lib32stdc++-12-dev libbz2-dev:i386 libssl-dev:i386
)

ensure_packages() {
    local missing=()
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
        missing+=(force-update)
    fi
    local p
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    # Source packages of the cross-built dependencies come from deb-src.
    if ! grep -rqs 'deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        add_deb_src
        missing+=(force-update)
    fi
    [ ${#missing[@]} -eq 0 ] && return 0
    log "installing packages"
    as_root apt-get update -q
    local install=()
    for p in "${missing[@]}"; do [ "$p" != force-update ] && install+=("$p"); done
    if [ ${#install[@]} -gt 0 ]; then
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${install[@]}"
    fi
}

add_deb_src() {
    local f=/etc/apt/sources.list.d/qvr-deb-src.sources
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        # Same archives as the binary entries, as source entries.
        sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$f" >/dev/null
    else
        local codename
        codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
        printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\n' \
            "$codename" "$codename" | as_root tee "$f" >/dev/null
    fi
}

# Versions of a source package that apt knows, newest first.
source_versions() {
    apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V -r -u
}

# ensure_dep <source package> <cache name> <build function>: prints the cache folder.
# A cached build of any known version is reused (the newest); otherwise the
# newest version whose sources can be fetched is built.
ensure_dep() {
    local pkg=$1 name=$2 build=$3 v versions
    versions=$(source_versions "$pkg")
    [ -n "$versions" ] || { echo "apt knows no sources of $pkg" >&2; return 1; }
    for v in $versions; do
        if [ -f "$DEPS_CACHE/$name-$v/.done" ]; then echo "$DEPS_CACHE/$name-$v"; return 0; fi
    done
    local src
    for v in $versions; do
        if src=$(fetch_source "$pkg" "$v"); then
            "$build" "$src" "$DEPS_CACHE/$name-$v" "$v" >&2
            rm -rf "$(dirname "$src")"
            echo "$DEPS_CACHE/$name-$v"
            return 0
        fi
    done
    echo "cannot fetch the sources of $pkg" >&2
    return 1
}

ensure_deps() {
    mkdir -p "$DEPS_CACHE"
    BZIP2_PREFIX=$(ensure_dep bzip2 i686-bzip2 build_bzip2)
    OPENSSL_PREFIX=$(ensure_dep openssl i686-openssl build_openssl)
    export BZIP2_PREFIX OPENSSL_PREFIX
}

fetch_source() {   # package version -> prints the unpacked source folder
    local pkg=$1 version=$2 work dir
    work=$(mktemp -d "${TMPDIR:-/tmp}/qvr-src-$pkg.XXXXXX")
    if ! (cd "$work" && apt-get source -q "$pkg=$version" >/dev/null 2>&1); then
        rm -rf "$work"
        return 1
    fi
    dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | head -n 1)
    [ -n "$dir" ] || { rm -rf "$work"; return 1; }
    echo "$dir"
}

build_bzip2() {
    local src=$1 prefix=$2
    log "building bzip2 $3 for i686 into $prefix"
    (
        cd "$src"
        local objs=()
        for f in blocksort huffman crctable randtable compress decompress bzlib; do
            i686-w64-mingw32-gcc-posix -O2 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -c "$f.c" -o "$f.o"
            objs+=("$f.o")
        done
        rm -rf "$prefix.tmp"
        mkdir -p "$prefix.tmp/include" "$prefix.tmp/lib"
        i686-w64-mingw32-ar rcs "$prefix.tmp/lib/libbz2.a" "${objs[@]}"
        cp bzlib.h "$prefix.tmp/include/"
    )
    publish_dir "$prefix.tmp" "$prefix"
}

build_openssl() {
    local src=$1 prefix=$2
    log "building OpenSSL libcrypto $3 for i686 into $prefix"
    (
        cd "$src"
        ./Configure mingw no-shared no-asm no-tests --cross-compile-prefix=i686-w64-mingw32- >/dev/null
        make -s -j"$JOBS" build_libs >/dev/null
        rm -rf "$prefix.tmp"
        mkdir -p "$prefix.tmp/include" "$prefix.tmp/lib"
        cp -r include/openssl "$prefix.tmp/include/"
        cp libcrypto.a "$prefix.tmp/lib/"
    )
    publish_dir "$prefix.tmp" "$prefix"
}

publish_dir() {
    rm -rf "$2"
    mv "$1" "$2"
    touch "$2/.done"
}

configure_build() {
    ensure_deps
    # Configured every time: new module folders are picked up, and a
    # configured tree makes this quick.
    cmake -S "$ROOT" -B "$BUILD" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i686-mingw.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DBZIP2_PREFIX="$BZIP2_PREFIX" -DOPENSSL_PREFIX="$OPENSSL_PREFIX" >/dev/null
}

build_all() {
    configure_build
    log "building"
    cmake --build "$BUILD" -j "$JOBS"
}

configure_native() {
    cmake -S "$ROOT/cmake/native" -B "$NATIVE_BUILD" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-native.cmake" >/dev/null
}

build_native() {
    configure_native
    log "building the native sanitizer build"
    cmake --build "$NATIVE_BUILD" -j "$JOBS"
}

wine_env() {
    export WINEPREFIX=$BUILD/wineprefix
    export WINEARCH=win32
    export WINEDEBUG=-all
    # No Mono or Gecko installers: nothing here needs them.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export DISPLAY=
    if [ ! -f "$WINEPREFIX/.qvr-ready" ]; then
        log "creating the Wine prefix"
        rm -rf "$WINEPREFIX"
        wineboot -i </dev/null >/dev/null 2>&1 || true
        wineserver -w </dev/null >/dev/null 2>&1 || true
        wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
        wineserver -w </dev/null >/dev/null 2>&1 || true
        touch "$WINEPREFIX/.qvr-ready"
    fi
    # A persistent server, and Wine's service processes started by a first
    # program here, with their streams detached: services started later from
    # a test would inherit ctest's pipes, and ctest would wait for them forever.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

wine_stop() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k </dev/null >/dev/null 2>&1 || true
}
