# Shared set-up of the build and test scripts; sourced, never run on its own.
#
# Two Windows builds from the same sources, each in build/<arch>:
#   i686     the product (32-bit Windows), always built and checked
#   x86_64   the same code for 64-bit Windows, whose tests run on every host
# and the native Linux sanitizer build (cmake/native/, 64-bit clang, ASan +
# UBSan, libFuzzer) in build/native.
#
#   ensure_packages     installs the Debian packages the builds and the tests need
#   ensure_deps ARCH    builds bzip2 and libcrypto for ARCH into the cache (once per version)
#   build_arch ARCH     configures and builds one Windows build
#   build_native        configures and builds the native sanitizer build
#   wine_env ARCH       private Wine prefix of that build, null graphics driver,
#                       host faces standing in for the Windows fonts,
#                       persistent wineserver with its streams detached from ours
#   win_run PROGRAM...  starts a Windows program of the build wine_env chose
#   can_run_i686        whether this host runs the 32-bit build's programs
#   run_archs           the builds whose tests run here (QVR_ARCHS forces them)

set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_ROOT=${BUILD_DIR:-$ROOT/build}
NATIVE_BUILD=${NATIVE_BUILD_DIR:-$BUILD_ROOT/native}
ARCHS=(i686 x86_64)
DEPS_CACHE=${QVR_DEPS_CACHE:-/var/cache/qvr-deps}
JOBS=${JOBS:-$(nproc)}

# A compiler cache where the host has one: several checkouts of the tree
# (one per change in progress) then share their objects. Paths below the
# checkout are hashed relative to it.
COMPILER_LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
    COMPILER_LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
fi

log() { printf '== %s\n' "$*" >&2; }

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

PACKAGES=(
    cmake ninja-build make perl python3 dpkg-dev ccache
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    wine wine64 wine32:i386
    fonts-dejavu-core fonts-dejavu-extra
    googletest
    libtiff-tools libimage-exiftool-perl libjpeg-turbo-progs imagemagick
    liblcms2-dev
    xvfb xauth xdotool
    clang-14 libclang-rt-14-dev libbz2-dev libssl-dev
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
    local pkg=$1 name=$2 build=$3 v versions lock
    versions=$(source_versions "$pkg")
    [ -n "$versions" ] || { echo "apt knows no sources of $pkg" >&2; return 1; }
    # One build of a dependency at a time: checkouts building side by side
    # wait for the first one's result instead of building it again into the
    # same folder.  Called in a command substitution, so the lock is let go
    # when this function's subshell ends.
    exec {lock}>"$DEPS_CACHE/.$name.lock"
    flock "$lock"
    for v in $versions; do
        if [ -f "$DEPS_CACHE/$name-$v/.done" ]; then echo "$DEPS_CACHE/$name-$v"; return 0; fi
    done
    local src
    for v in $versions; do
        if src=$(fetch_source "$pkg" "$v"); then
            # A build that fails publishes nothing: a cache folder marked
            # done is always whole.
            if ! "$build" "$src" "$DEPS_CACHE/$name-$v" "$v" >&2; then
                rm -rf "$(dirname "$src")" "$DEPS_CACHE/$name-$v.tmp"
                echo "building $pkg $v failed" >&2
                return 1
            fi
            rm -rf "$(dirname "$src")"
            echo "$DEPS_CACHE/$name-$v"
            return 0
        fi
    done
    echo "cannot fetch the sources of $pkg" >&2
    return 1
}

build_dir() { echo "$BUILD_ROOT/$1"; }

ensure_deps() {   # arch
    mkdir -p "$DEPS_CACHE"
    DEP_ARCH=$1
    BZIP2_PREFIX=$(ensure_dep bzip2 "$1-bzip2" build_bzip2)
    OPENSSL_PREFIX=$(ensure_dep openssl "$1-openssl" build_openssl)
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
    local src=$1 prefix=$2 cc=$DEP_ARCH-w64-mingw32-gcc-posix ar=$DEP_ARCH-w64-mingw32-ar
    log "building bzip2 $3 for $DEP_ARCH into $prefix"
    (
        set -e
        cd "$src"
        local objs=()
        for f in blocksort huffman crctable randtable compress decompress bzlib; do
            "$cc" -O2 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -c "$f.c" -o "$f.o"
            objs+=("$f.o")
        done
        rm -rf "$prefix.tmp"
        mkdir -p "$prefix.tmp/include" "$prefix.tmp/lib"
        "$ar" rcs "$prefix.tmp/lib/libbz2.a" "${objs[@]}"
        cp bzlib.h "$prefix.tmp/include/"
    ) || return 1
    publish_dir "$prefix.tmp" "$prefix"
}

build_openssl() {
    local src=$1 prefix=$2 target=mingw
    [ "$DEP_ARCH" = x86_64 ] && target=mingw64
    log "building OpenSSL libcrypto $3 for $DEP_ARCH into $prefix"
    (
        set -e
        cd "$src"
        ./Configure "$target" no-shared no-asm no-tests --cross-compile-prefix="$DEP_ARCH-w64-mingw32-" >/dev/null
        make -s -j"$JOBS" build_libs >/dev/null
        rm -rf "$prefix.tmp"
        mkdir -p "$prefix.tmp/include" "$prefix.tmp/lib"
        cp -r include/openssl "$prefix.tmp/include/"
        cp libcrypto.a "$prefix.tmp/lib/"
    ) || return 1
    publish_dir "$prefix.tmp" "$prefix"
}

publish_dir() {
    rm -rf "$2"
    mv "$1" "$2"
    touch "$2/.done"
}

build_arch() {   # arch
    local arch=$1 build
    build=$(build_dir "$arch")
    ensure_deps "$arch"
    # Configured every time: new module folders are picked up, and a
    # configured tree makes this quick.
    cmake -S "$ROOT" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$arch-mingw.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DBZIP2_PREFIX="$BZIP2_PREFIX" -DOPENSSL_PREFIX="$OPENSSL_PREFIX" \
        "${COMPILER_LAUNCHER[@]}" >/dev/null
    log "building $arch"
    cmake --build "$build" -j "$JOBS"
}

configure_native() {
    cmake -S "$ROOT/cmake/native" -B "$NATIVE_BUILD" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-native.cmake" \
        "${COMPILER_LAUNCHER[@]}" >/dev/null
}

build_native() {
    configure_native
    log "building the native sanitizer build"
    cmake --build "$NATIVE_BUILD" -j "$JOBS"
}

# phase_end prints the seconds since phase_begin, one line per phase.
phase_begin() { PHASE_NAME=$1; PHASE_START=$(date +%s); }
phase_end() { log "time of $PHASE_NAME: $(($(date +%s) - PHASE_START)) s"; }

wine_env() {   # arch
    local arch=$1
    export QVR_ARCH=$arch
    export QVR_WINEXEC=$ROOT/scripts/winexec
    export WINEPREFIX
    WINEPREFIX=$(build_dir "$arch")/wineprefix
    export WINEARCH=win64
    [ "$arch" = i686 ] && WINEARCH=win32
    export WINEDEBUG=-all
    # No Mono or Gecko installers: nothing here needs them.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export DISPLAY=
    if [ ! -f "$WINEPREFIX/.qvr-ready" ]; then
        log "creating the Wine prefix of the $arch build"
        rm -rf "$WINEPREFIX"
        mkdir -p "$(dirname "$WINEPREFIX")"
        win_run wineboot -i </dev/null >/dev/null 2>&1 || true
        wineserver -w </dev/null >/dev/null 2>&1 || true
        win_run reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1 || true
        wineserver -w </dev/null >/dev/null 2>&1 || true
        # A prefix whose registry was never written is no prefix: a host that
        # cannot start this build's programs ends here.
        if [ ! -f "$WINEPREFIX/user.reg" ] || ! grep -qi 'Graphics.*null' "$WINEPREFIX/user.reg"; then
            rm -rf "$WINEPREFIX"
            return 1
        fi
        touch "$WINEPREFIX/.qvr-ready"
    fi
    # The Windows faces the programs ask for exist on neither Wine nor the
    # host, and Wine's fallback for all of them is a sans serif face wider
    # than each: captions outgrow the fixed sizes made for those faces, and
    # the last glyph of a disabled caption loses the pixels it draws past its
    # advance.  Host faces of the same widths stand in for them: a condensed
    # sans serif for the dialog faces, a fixed pitch one for Courier New.
    local replacements="Tahoma=DejaVu Sans Condensed|MS Sans Serif=DejaVu Sans Condensed|Courier New=DejaVu Sans Mono"
    if [ "$(cat "$WINEPREFIX/.qvr-fonts" 2>/dev/null)" != "$replacements" ]; then
        local pair ok=1
        local IFS='|'
        for pair in $replacements; do
            win_run reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${pair%%=*}" /d "${pair#*=}" /f \
                </dev/null >/dev/null 2>&1 || ok=0
        done
        unset IFS
        if [ $ok = 1 ]; then printf '%s' "$replacements" >"$WINEPREFIX/.qvr-fonts"; fi
    fi
    # A persistent server, and Wine's service processes started by a first
    # program here, with their streams detached: services started later from
    # a test would inherit ctest's pipes, and ctest would wait for them forever.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    win_run cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

win_run() { "$ROOT/scripts/winexec" "$@"; }

wine_stop() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k </dev/null >/dev/null 2>&1 || true
}

# Whether a build's probe printed its own line.  A Windows console program
# ends its lines with CR LF, so the CR is dropped before the comparison.
probe_says() {   # arch output
    local out=${2//$'\r'/}
    [ "${out%$'\n'}" = "qvr host probe $1" ]
}

# Starts the 32-bit build's smallest program in its prefix: kernels without
# 32-bit execution refuse it, whatever their version says.
can_run_i686() {
    local probe
    probe=$(build_dir i686)/bin/qvrhostprobe.exe
    [ -f "$probe" ] || return 1
    wine_env i686 2>/dev/null || return 1
    local out
    out=$(timeout 120 "$ROOT/scripts/winexec" "$probe" </dev/null 2>/dev/null) || { wine_stop; return 1; }
    wine_stop
    probe_says i686 "$out"
}

# The builds whose programs run here: QVR_ARCHS (i686, x86_64 or both, comma
# separated) when set, else x86_64 and, where the host runs it, i686.  A
# forced i686 on a host that cannot start it is an error, not a skip.
run_archs() {
    if [ -n "${QVR_ARCHS:-}" ]; then
        check_forced_archs || return 1
        tr ',' ' ' <<<"$QVR_ARCHS"
    elif can_run_i686; then
        echo "i686 x86_64"
    else
        echo "x86_64"
    fi
}

check_forced_archs() {
    local a
    for a in ${QVR_ARCHS//,/ }; do
        case "$a" in
            x86_64) ;;
            i686)
                if ! can_run_i686; then
                    log "QVR_ARCHS names i686, but this host cannot run the i686 build's programs (32-bit Wine does not start them)"
                    return 1
                fi ;;
            *) log "QVR_ARCHS: unknown build '$a' (i686 or x86_64)"; return 1 ;;
        esac
    done
}

# The build scripts/run and scripts/bench use: the product where it runs.
main_arch() {
    if [ -n "${QVR_ARCHS:-}" ]; then
        check_forced_archs || return 1
        tr ',' '\n' <<<"$QVR_ARCHS" | head -n 1
    elif can_run_i686; then
        echo i686
    else
        echo x86_64
    fi
}
