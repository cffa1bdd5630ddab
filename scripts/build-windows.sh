#!/usr/bin/env bash
# Builds the Windows x86-64 program on Debian 12 with mingw-w64 and packs it as
# vesk-tessivane-<version>-win64.zip. Everything comes from Debian: the cross compiler
# and Wine as packages, zlib as Debian's mingw package, PCRE2, curl, GoogleTest and
# qtbase from Debian's source packages, cross-built once each into a cache outside
# the tree and built again only when its version or its recipe changes.
#
#   bash scripts/build-windows.sh [--no-window] [--test] [--screenshots] [--jobs N]
#
#   --no-window    engine, runner and tests only: no Qt, no window, no zip
#   --test         then runs the engine and runner tests under Wine
#   --screenshots  then shows the window from the unpacked zip under Wine on Xvfb and
#                  takes docs/screenshots/windows/
#
# VESK_WIN_CACHE (default ~/.cache/vesk-tessivane-win) is the cache (the Wine prefix
# of the tests included), VESK_WIN_BUILD (default build-win64 in the tree) the
# program's build folder, VESK_NATIVE_BUILD (default build) the Linux build whose fake
# back end the runner's checks talk to (it is built there when missing).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${VESK_WIN_CACHE:-$HOME/.cache/vesk-tessivane-win}"
build="${VESK_WIN_BUILD:-$root/build-win64}"
jobs="$(nproc)"
window=1 test=0 screenshots=0
while [ $# -gt 0 ]; do
  case "$1" in
    --no-window) window=0 ;;
    --test) test=1 ;;
    --screenshots) screenshots=1 ;;
    --jobs) jobs="$2"; shift ;;
    *) echo "build-windows: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ "$screenshots" -eq 1 ] && [ "$window" -eq 0 ] && { echo "build-windows: --screenshots needs the window" >&2; exit 2; }

triple=x86_64-w64-mingw32
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
prefix="$cache/prefix"         # every cross-built dependency installs here
export WINEDEBUG=-all
say() { echo "build-windows: $*"; }

# ---------------------------------------------------------------- packages
if [ "$(id -u)" -eq 0 ]; then sudo_cmd=(); else sudo_cmd=(sudo); fi
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  wine64 dpkg-dev cmake ninja-build zip qt6-base-dev qt6-base-dev-tools
  libcli11-dev googletest
)
[ "$screenshots" -eq 1 ] && packages+=(xvfb xauth imagemagick unzip fonts-wqy-zenhei fonts-liberation2)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Source packages come from Debian's own archive: a deb-src twin of its entry.
src_list=/etc/apt/sources.list.d/vesk-deb-src.sources
need_update=0
if [ ! -f "$src_list" ]; then
  say "adding the deb-src entry $src_list"
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
    awk 'BEGIN { RS = ""; ORS = "\n\n" } /Suites: bookworm bookworm-updates/' |
    "${sudo_cmd[@]}" tee "$src_list" >/dev/null
  need_update=1
fi
if [ "${#missing[@]}" -gt 0 ] || [ "$need_update" -eq 1 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
fi
if [ "${#missing[@]}" -gt 0 ]; then
  say "installing ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ---------------------------------------------------------------- sources
# The pinned versions. PCRE2's security update has no source package in the archive.
pcre2_version=10.42-1
curl_version=7.88.1-10+deb12u15
qtbase_version=6.4.2+dfsg-10
httplib_version=0.11.4+ds-1+deb12u1

# A point release replaces a package's Debian revision in the archive, and the old source
# is gone from it: then the newest revision of the same upstream version is taken.
available_version() {  # package pinned-version
  local pkg="$1" pinned="$2" upstream best="" v
  upstream="${pinned%-*}"
  while read -r v; do
    [ "$v" = "$pinned" ] && { echo "$pinned"; return; }
    [ "${v%-*}" = "$upstream" ] || continue
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best="$v"; fi
  done < <(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p')
  if [ -n "$best" ]; then
    echo "build-windows: $pkg $pinned is no longer in the archive; using $best" >&2
    echo "$best"
  else
    echo "$pinned"  # fetching it says what is missing
  fi
}
pcre2_version="$(available_version pcre2 "$pcre2_version")"
curl_version="$(available_version curl "$curl_version")"
qtbase_version="$(available_version qt6-base "$qtbase_version")"
httplib_version="$(available_version cpp-httplib "$httplib_version")"

mkdir -p "$cache/src" "$prefix"
# Unpacks a Debian source package once; prints its folder.
fetch_source() {
  local pkg="$1" version="$2" dir
  dir="$cache/src/$pkg-$version"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$cache/src/dl-$pkg"
    mkdir -p "$cache/src/dl-$pkg"
    # dpkg-source applies Debian's patches: they are part of what Debian ships.
    if ! (cd "$cache/src/dl-$pkg" && apt-get source -qq --download-only "$pkg=$version" &&
          dpkg-source -x ./*.dsc "$dir") > "$cache/src/fetch-$pkg.log" 2>&1; then
      echo "build-windows: could not fetch the source package $pkg $version:" >&2
      cat "$cache/src/fetch-$pkg.log" >&2
      return 1
    fi
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# A dependency is rebuilt when its stamp changes: its version, its recipe (the text of
# the function that builds it) and the compiler.
compiler_id="$($triple-g++-posix --version | head -1)"
built() {  # name version recipe-function
  local stamp
  stamp="$(printf '%s\n%s\n%s\n' "$2" "$(declare -f "$3")" "$compiler_id" | sha1sum | cut -c1-16)"
  [ -f "$prefix/.stamp-$1" ] && [ "$(cat "$prefix/.stamp-$1")" = "$stamp" ] && return 0
  say "building $1 $2"
  local started=$SECONDS
  "$3" "$2"
  echo "$stamp" > "$prefix/.stamp-$1"
  rm -rf "$cache/work/$1"  # what is installed is kept; Qt's build tree alone is gigabytes
  say "$1 built in $((SECONDS - started)) s"
}

cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVESK_WIN_PREFIXES="$prefix"
             -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF)

build_pcre2() {
  local src; src="$(fetch_source pcre2 "$1")"
  rm -rf "$cache/work/pcre2"
  cmake -S "$src" -B "$cache/work/pcre2" "${cmake_cross[@]}" -DPCRE2_BUILD_PCRE2_8=ON \
    -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF >/dev/null
  cmake --build "$cache/work/pcre2" -j"$jobs" >/dev/null
  cmake --install "$cache/work/pcre2" >/dev/null
}

build_curl() {
  local src; src="$(fetch_source curl "$1")"
  rm -rf "$cache/work/curl"
  # Schannel is Windows' own TLS: nothing to ship beside the program.
  cmake -S "$src" -B "$cache/work/curl" "${cmake_cross[@]}" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_ZLIB=ON -DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include \
    -DUSE_WIN32_IDN=ON -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF \
    -DHTTP_ONLY=ON >/dev/null
  cmake --build "$cache/work/curl" -j"$jobs" >/dev/null
  cmake --install "$cache/work/curl" >/dev/null
}

build_googletest() {
  rm -rf "$cache/work/googletest"
  cmake -S /usr/src/googletest -B "$cache/work/googletest" "${cmake_cross[@]}" -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$cache/work/googletest" -j"$jobs" >/dev/null
  cmake --install "$cache/work/googletest" >/dev/null
}

# Header-only libraries: CLI11 for the runner, as the build machine has it, and
# cpp-httplib for the fake back end of the tests, whole from its source package
# (Debian's own header leaves the definitions to its shared library).
build_headers() {
  local src; src="$(fetch_source cpp-httplib "$httplib_version")"
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  rm -rf "$prefix/include/CLI" "$prefix/share/cmake/CLI11"
  cp -r /usr/include/CLI "$prefix/include/"
  cp -r /usr/share/cmake/CLI11 "$prefix/share/cmake/"
  cp "$src/httplib.h" "$prefix/include/"
}

# Static Qt: the window is one .exe that imports system DLLs only, with the platform
# plugin linked in; nothing to deploy beside it and no DLL search order to get wrong.
build_qtbase() {
  local src; src="$(fetch_source qt6-base "$1")"
  rm -rf "$cache/work/qtbase"
  mkdir -p "$cache/work/qtbase"
  # Debian's source leaves wintab out (no tablet events); direct2d stays on, the
  # platform plugin needs it to link.
  (cd "$cache/work/qtbase" && "$src/configure" -prefix "$prefix/qt" -static -release -xplatform win32-g++ \
    -qt-host-path /usr -nomake examples -nomake tests -no-icu -no-openssl -no-dbus -no-pkg-config \
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype -no-feature-sql \
    -no-feature-network -no-feature-testlib -no-feature-printsupport -no-feature-tabletevent -no-feature-concurrent -- \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVESK_WIN_PREFIXES="$prefix" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 \
    > configure.log 2>&1) || { tail -40 "$cache/work/qtbase/configure.log" >&2; return 1; }
  cmake --build "$cache/work/qtbase" --parallel "$jobs" > "$cache/work/qtbase/build.log" 2>&1 ||
    { tail -40 "$cache/work/qtbase/build.log" >&2; return 1; }
  cmake --install "$cache/work/qtbase" > /dev/null
}

built headers "$(dpkg-query -W -f='${Version}' libcli11-dev)/$httplib_version" build_headers
built pcre2 "$pcre2_version" build_pcre2
built curl "$curl_version" build_curl
built googletest "$(dpkg-query -W -f='${Version}' googletest)" build_googletest
[ "$window" -eq 1 ] && built qtbase "$qtbase_version" build_qtbase


# ---------------------------------------------------------------- the program
version="$(sed -n 's/^project(VeskTessivane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
prefixes="$prefix"
[ "$window" -eq 1 ] && prefixes="$prefix;$prefix/qt"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
ui=OFF
[ "$window" -eq 1 ] && ui=ON
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVESK_WIN_PREFIXES="$prefixes" \
  -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_UI=$ui -DVESK_BUILD_BENCH=OFF "${launcher[@]}" \
  -DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include >/dev/null
say "building the program in $build"
cmake --build "$build" -j"$jobs"

# ---------------------------------------------------------------- the zip
zip_name="vesk-tessivane-$version-win64.zip"
if [ "$window" -eq 1 ]; then
  stage="$build/zip/vesk-tessivane-$version-win64"
  rm -rf "$build/zip"
  mkdir -p "$stage"
  # Everything is linked in (Qt and its platform plugin, the compiler's runtime, curl,
  # PCRE2, zlib): the programs import Windows' own DLLs only.
  for exe in vesk-tessivane vesk-tessivane-cli; do
    $triple-strip -o "$stage/$exe.exe" "$build/app/$exe.exe"
  done
  imports="$($triple-objdump -p "$stage"/*.exe | sed -n 's/^\tDLL Name: //p' | sort -u | tr '\n' ' ')"
  say "the programs import: $imports"
  # An ASCII name: a zip written here marks no name as UTF-8, and Windows would read a
  # Chinese one in its own code page.
  cp "$root/packaging/windows/README.txt" "$stage/"
  (cd "$build/zip" && rm -f "$zip_name" && zip -qr -X "$zip_name" "vesk-tessivane-$version-win64")
  mv "$build/zip/$zip_name" "$root/$zip_name"
  say "$root/$zip_name: $(du -h "$root/$zip_name" | cut -f1)"
fi

# ---------------------------------------------------------------- under Wine
export WINEPREFIX="${WINEPREFIX:-$cache/wine}"
wine=/usr/lib/wine/wine64
start_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "making the Wine prefix $WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
  fi
  # A Wine server started by ctest holds its output pipe open and ctest never ends: one
  # of our own, detached from every stream, serves all the tests.
  wineserver -p </dev/null >/dev/null 2>&1 || true  # one may be up already
  # Wine's own services start with the first program and live on: started here, away
  # from any pipe a test's output goes to.
  "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
}

# The fake back end stays a Linux program: the native build's.
native_backend() {
  local native="${VESK_NATIVE_BUILD:-$root/build}"
  if [ ! -x "$native/tools/vesk-fake-backend" ]; then
    say "building the fake back end natively in $native"
    [ -f "$native/build.ninja" ] || cmake -S "$root" -B "$native" -G Ninja -DVESK_BUILD_UI=OFF -DVESK_BUILD_BENCH=OFF >/dev/null
    cmake --build "$native" --target vesk-fake-backend -j"$jobs" >/dev/null
  fi
  echo "$native/tools/vesk-fake-backend"
}

status=0
if [ "$test" -eq 1 ]; then
  start_wine
  say "the engine's tests under Wine"
  # Now and then (about one start in a thousand here) Wine fails to start a program at
  # all: no output, an end within ten milliseconds. A failed test runs once more; one
  # that fails twice is a failure.
  ctest --test-dir "$build" -j"$jobs" --output-on-failure --timeout 600 --repeat until-pass:2 || status=1

  # The runner: one update against the Linux fake back ends, from Wine.
  backend="$(native_backend)"
  (
    . "$root/scripts/demo_sites.sh"
    demo_prepare "$backend"
    cp "$build/app/vesk-tessivane-cli.exe" "$work/"
    say "the runner under Wine: vesk-tessivane-cli.exe run"
    "$wine" "$work/vesk-tessivane-cli.exe" run --config "$(winepath -w "$config" 2>/dev/null)" > "$work/run.out" 2>&1 || true
    cat "$work/run.out"
    posted=0
    for name in "${site_names[@]}"; do
      n="$(grep -c '^    enews = AddNews$' "$work/$name.out" || true)"
      say "$name received $n articles"
      posted=$((posted + n))
    done
    [ "$posted" -eq 6 ] || { say "the runner under Wine posted $posted articles, not 6"; exit 1; }
  ) || status=1

  # Over HTTPS through Schannel. Wine's Schannel takes the fake site's self-signed
  # certificate, which Windows itself refuses: this shows the TLS transport carries a
  # run, and nothing of certificate checking.
  (
    . "$root/scripts/demo_sites.sh"
    work="$(mktemp -d "${TMPDIR:-/tmp}/vesk-https-XXXXXX")"
    trap demo_end EXIT
    demo_backend="$backend" demo_pause_min=0 demo_pause_max=0
    demo_start_site https-site gbk https-pass --https
    mkdir -p "$work/articles"
    printf '安全连接\n经由 HTTPS 发布的一篇文章。\n' > "$work/articles/安全连接.txt"
    { printf '[基本配置]\n先后独立=真\n同步循环=假\n同时站点数=1\n访问方式=1\n[站点配置]\n站点数=1\n现行项=0\n'
      demo_site_section 1 "$domain" https-pass 1 "$work/articles"
      echo "HTTPS=真"
    } | sed 's/$/\r/' | iconv -f UTF-8 -t GB18030 > "$work/Vesk·Tessivane.ini"
    cp "$build/app/vesk-tessivane-cli.exe" "$work/"
    say "the runner under Wine over HTTPS"
    "$wine" "$work/vesk-tessivane-cli.exe" run --config "$(winepath -w "$work/Vesk·Tessivane.ini" 2>/dev/null)" \
      </dev/null > "$work/run.out" 2>&1 || true
    tail -2 "$work/run.out"
    [ "$(grep -c '^    enews = AddNews$' "$work/https-site.out" || true)" -eq 1 ] ||
      { say "the runner under Wine posted nothing over HTTPS"; exit 1; }
  ) || status=1

  # Ctrl+C ends a run through its summary: Wine turns SIGINT into the console's event.
  (
    . "$root/scripts/demo_sites.sh"
    demo_prepare "$backend" 2 3
    cp "$build/app/vesk-tessivane-cli.exe" "$work/"
    say "Ctrl+C to the runner under Wine"
    "$wine" "$work/vesk-tessivane-cli.exe" run --config "$(winepath -w "$config" 2>/dev/null)" \
      > "$work/run.out" 2>&1 </dev/null &
    pid=$!
    for _ in $(seq 200); do grep -q '已成功更新 1 篇' "$work/run.out" 2>/dev/null && break; sleep 0.1; done
    kill -INT "$pid"
    code=0
    wait "$pid" || code=$?
    tail -4 "$work/run.out"
    grep -q '已强制全部停止更新' "$work/run.out" && grep -q '总更新了' "$work/run.out" && [ "$code" -eq 0 ] ||
      { say "Ctrl+C did not end the run through its summary (exit status $code)"; exit 1; }
  ) || status=1
fi
if [ "$screenshots" -eq 1 ]; then
  start_wine
  # Qt's default dialog font falls on a serif face under Wine without this.
  for font in "MS Shell Dlg" "MS Shell Dlg 2"; do
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$font" /t REG_SZ \
      /d "Liberation Sans" /f </dev/null >/dev/null 2>&1
  done
  backend="$(native_backend)"
  out="$root/docs/screenshots/windows"
  mkdir -p "$out"
  (
    . "$root/scripts/demo_sites.sh"
    # Long pauses between articles, so that the run is caught while it goes on.
    demo_prepare "$backend" 1.5 2.5
    cp "$build/tools/vesk-window-shots.exe" "$work/"
    say "the window's pictures under Wine"
    xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
      "$wine" "$work/vesk-window-shots.exe" "$(winepath -w "$work")" "$(winepath -w "$out")" </dev/null

    # The window as an operator starts it: from the unpacked zip, with the
    # configuration beside it, on a Wine desktop of its own (a taskbar, a notification
    # area and window frames, as Windows draws them; Wine's caption font has no Chinese).
    unpacked="$work/unpacked"
    mkdir -p "$unpacked"
    (cd "$unpacked" && unzip -q "$root/$zip_name")
    program_dir="$unpacked/vesk-tessivane-$version-win64"
    cp "$config" "$program_dir/"
    say "the window from the unpacked zip"
    xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" bash -c '
      "$1" explorer /desktop=vesk,1600x900 "$2/vesk-tessivane.exe" </dev/null >/dev/null 2>&1 &
      pid=$!
      sleep 12
      import -window root "$3/from-zip.png"
      kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true' _ "$wine" "$program_dir" "$out"
  ) || status=1
  for png in "$out"/*.png; do convert "$png" +dither -colors 128 "PNG8:$png"; done
  ls -l "$out"
fi
exit "$status"
