#!/usr/bin/env bash
# The plug-in kit as a band's author gets it: the build installed into a
# temporary DESTDIR, and tests/kit/sample (a band that fills its rectangle
# with its layout piece's colour) built from there alone, out of the tree.
#   kit_test.sh BUILD_DIR SOURCE_DIR headers|pkgconfig|cmake|abi [FLAGS]
# FLAGS: what the band's compiler and linker take besides (the sanitizers of
# a sanitized build, whose static frame is instrumented).
# Exit 77 (skipped) when the machine lacks a tool, with the reason.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
part=$3
flags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || { echo "SKIP: $1 is not installed"; exit 77; }; }

# The kit and the host as installed with the prefix $work/inst under
# $work/dest; the paths of its parts.
DESTDIR="$work/dest" cmake --install "$build" --prefix "$work/inst" >/dev/null
tree=$work/dest$work/inst
include=$tree/include/homescreen-1
pcfile=$(find "$tree/lib" -name homescreen-plugin-1.pc)
[ -n "$pcfile" ] || fail "homescreen-plugin-1.pc was not installed"
host=$tree/bin/homescreen
sample=$tree/share/doc/homescreen-dev/examples
clsid='{B1E55ED0-5A3C-4E0B-9D6F-2C7A41E8F301}'

# The host, run with a registry and data folder of the test's own.
run_host() {
  mkdir -p "$work/tasks"
  HOMESCREEN_REGISTRY="$work/registry" HOMESCREEN_DATA="$work/data" HOMESCREEN_TASKS="$work/tasks" \
    XDG_CONFIG_HOME="$work/config" "$host" "$@"
}

# "RRGGBB" of the pixel at X,Y of a PNG.
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }

# The band at $1 registered, shown in a layout of two swatch bands (blue 30
# high over orange 20 high, 40 wide) and checked pixel by pixel.
shows_swatches() {
  local module=$1
  out=$(run_host register "$module" 2>&1) || fail "register $module: $out"
  cat >"$work/layout.xml" <<LAYOUT
<home bgcolor="#FFFFFF">
  <default/>
  <plugin clsid="$clsid" color="#3366CC" height="30"/>
  <plugin clsid="$clsid" color="#FF8800" height="20"/>
</home>
LAYOUT
  out=$(run_host render "$work/layout.xml" --width 40 -o "$work/home.png" 2>&1) || fail "render: $out"
  [ "$(pixel "$work/home.png" 0 0)" = 3366CC ] && [ "$(pixel "$work/home.png" 39 29)" = 3366CC ] ||
    fail "the first band is not blue: $(pixel "$work/home.png" 0 0)"
  [ "$(pixel "$work/home.png" 0 30)" = FF8800 ] && [ "$(pixel "$work/home.png" 39 49)" = FF8800 ] ||
    fail "the second band is not orange below the first: $(pixel "$work/home.png" 0 30)"
  out=$(run_host check "$work/layout.xml" 2>&1) || fail "check of a good layout: $out"
  # The band's own check reaches the author through the host.
  sed -i 's/#FF8800/orange/' "$work/layout.xml"
  status=0
  out=$(run_host check "$work/layout.xml" 2>&1) || status=$?
  [ "$status" = 1 ] && grep -q "layout.xml:4:.*color='orange': a colour is #RRGGBB" <<<"$out" ||
    fail "the band's check was not asked: status $status: $out"
}

# A band built with pkg-config into $1 from the sources after it; $2, when
# not empty, is an include folder that stands before the kit's.
build_with_pkgconfig() {
  local out=$1 before=$2 cflags libs
  shift 2
  cflags=$(PKG_CONFIG_PATH="$(dirname "$pcfile")" pkg-config --cflags homescreen-plugin-1)
  libs=$(PKG_CONFIG_PATH="$(dirname "$pcfile")" pkg-config --libs homescreen-plugin-1)
  # shellcheck disable=SC2086
  c++ -std=c++20 -Wall -Wextra -fPIC -shared -fvisibility=hidden -fvisibility-inlines-hidden ${before:+-I"$before"} $cflags $flags \
    "$@" -o "$out" $libs -Wl,--no-undefined 2>"$work/cc.err" ||
    fail "$* does not build with pkg-config: $(cat "$work/cc.err")"
}

case "$part" in
headers)
  # Each header compiles on its own from the installed tree, and nothing
  # internal is there.
  if found=$(find "$include" -path '*/internal/*' | grep .); then fail "internal headers installed: $found"; fi
  count=0
  while read -r header; do
    relative=${header#"$include"/}
    printf '#include "%s"\n' "$relative" >"$work/one.cpp"
    c++ -std=c++20 -fsyntax-only -Wall -Wextra -I"$include" "$work/one.cpp" 2>"$work/cc.err" ||
      fail "$relative does not compile on its own from the installed kit: $(head -5 "$work/cc.err")"
    count=$((count + 1))
  done < <(find "$include" -name '*.h' | sort)
  [ "$count" -gt 20 ] || fail "only $count headers installed under $include"
  # Every header a plug-in includes from the tree's contract is there.
  for header in host/home_screen.h host/interface_version.h server/plugin_object.h server/server_frame.h \
                platform/gdi/gdi.h platform/registry/registry.h platform/kernel/worker_thread.h \
                platform/shell/shell.h platform/xml/xml_dom.h; do
    [ -f "$include/$header" ] || fail "$header is not in the kit"
  done
  ;;
pkgconfig)
  need pkg-config
  need convert
  [ "$(PKG_CONFIG_PATH="$(dirname "$pcfile")" pkg-config --modversion homescreen-plugin-1)" = 1.0 ] ||
    fail "the kit's version is not 1.0"
  build_with_pkgconfig "$work/swatch.so" "" "$sample/swatch_band.cpp"
  nm -D --defined-only "$work/swatch.so" | awk '{print $3}' | sort >"$work/exports"
  for export in DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer HomeScreenPluginInterface; do
    grep -qx "$export" "$work/exports" || fail "the band does not export $export: $(tr '\n' ' ' <"$work/exports")"
  done
  shows_swatches "$work/swatch.so"
  out=$(run_host register "$tree/lib/homescreen/gnomon.so" 2>&1) || fail "register the clock: $out"

  # Built claiming a newer minor and another major: register refuses it,
  # and one that was registered before it was rebuilt does not show, each
  # in one line with both versions and what to do.
  for claim in "1 1 upgrade homescreen to one that offers 1.1" \
               "2 0 another major version: rebuild the plug-in against this homescreen's kit"; do
    read -r major minor advice <<<"$claim"
    mkdir -p "$work/claim/host"
    sed -e "s/^#define HOMESCREEN_INTERFACE_MAJOR .*/#define HOMESCREEN_INTERFACE_MAJOR $major/" \
        -e "s/^#define HOMESCREEN_INTERFACE_MINOR .*/#define HOMESCREEN_INTERFACE_MINOR $minor/" \
        "$include/host/interface_version.h" >"$work/claim/host/interface_version.h"
    build_with_pkgconfig "$work/claimed.so" "$work/claim" "$sample/swatch_band.cpp"
    line="built for plug-in interface $major.$minor, this homescreen offers 1.0"
    status=0
    err=$(run_host register "$work/claimed.so" 2>&1) || status=$?
    [ "$status" = 1 ] && [ "$err" = "homescreen: $work/claimed.so: not registered: $line$(
      [ "$major" = 1 ] && echo ": $advice, or rebuild the plug-in against this homescreen's kit" ||
      echo ", $advice (pkg-config homescreen-plugin-1)")" ] ||
      fail "register of a module claiming $major.$minor: status $status: $err"
    # Beside a band that shows, so that the picture is written without it.
    cp "$work/claimed.so" "$work/swatch.so"
    cat >"$work/refused.xml" <<LAYOUT
<home>
  <default/>
  <plugin clsid="{C3F09B14-6E52-4D87-A2B6-7019E4D5C8F2}" height="40"><analogueclock hand-center="20,20" radius="20"/></plugin>
  <plugin clsid="$clsid" color="#3366CC" height="30"/>
</home>
LAYOUT
    status=0
    err=$(run_host render "$work/refused.xml" --width 40 -o "$work/refused.png" 2>&1) || status=$?
    [ "$status" = 3 ] && [ -f "$work/refused.png" ] &&
      [ "$err" = "homescreen: $work/swatch.so: plugin 2 $clsid: module $work/swatch.so $line$(
        [ "$major" = 1 ] && echo ": $advice, or rebuild the plug-in against this homescreen's kit" ||
        echo ", $advice (pkg-config homescreen-plugin-1)")" ] ||
      fail "render with a module claiming $major.$minor: status $status: $err"
    status=0
    err=$(run_host check "$work/refused.xml" 2>&1) || status=$?
    [ "$status" = 1 ] && grep -q "refused.xml:4:.*module $work/swatch.so $line.*the band does not show" <<<"$err" ||
      fail "check with a module claiming $major.$minor: status $status: $err"
    build_with_pkgconfig "$work/swatch.so" "" "$sample/swatch_band.cpp"
  done

  # Built against a newer platform library and calling its new function:
  # the loader's refusal is said in the same words, with the symbols'
  # version it lacks.
  mkdir "$work/newer"
  printf 'extern "C" void NewFunction() {}\n' >"$work/newer/platform.cpp"
  printf 'HOMESCREEN_1.0 { local: *; };\nHOMESCREEN_1.1 { global: NewFunction; } HOMESCREEN_1.0;\n' >"$work/newer/map"
  c++ -shared -fPIC -Wl,--version-script="$work/newer/map" -Wl,-soname,libhsplatform.so \
    "$work/newer/platform.cpp" -o "$work/newer/libhsplatform.so"
  printf 'extern "C" void NewFunction();\nextern "C" void DllRegisterServer() { NewFunction(); }\n' >"$work/newer/band.cpp"
  c++ -shared -fPIC "$work/newer/band.cpp" -o "$work/newer/band.so" -L"$work/newer" -lhsplatform
  status=0
  err=$(run_host register "$work/newer/band.so" 2>&1) || status=$?
  [ "$status" = 1 ] && [ "$err" = "homescreen: $work/newer/band.so: not registered: built for plug-in interface 1.1, this homescreen offers 1.0: upgrade homescreen to one that offers 1.1, or rebuild the plug-in against this homescreen's kit (it needs the platform library's HOMESCREEN_1.1)" ] ||
    fail "register of a module that needs HOMESCREEN_1.1: status $status: $err"
  ;;
cmake)
  need convert
  cmake -S "$sample" -B "$work/sample" -DCMAKE_PREFIX_PATH="$tree" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" >"$work/cmake.log" 2>&1 ||
    fail "the sample does not configure with the CMake package: $(tail -20 "$work/cmake.log")"
  cmake --build "$work/sample" >"$work/build.log" 2>&1 || fail "the sample does not build: $(tail -20 "$work/build.log")"
  shows_swatches "$work/sample/swatch.so"
  # The package is of major version 1: another major is not it.
  mkdir "$work/other"
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(other NONE)\nfind_package(HomescreenPlugin 2 REQUIRED)\n' \
    >"$work/other/CMakeLists.txt"
  if cmake -S "$work/other" -B "$work/other/build" -DCMAKE_PREFIX_PATH="$tree" >"$work/other.log" 2>&1; then
    fail "find_package(HomescreenPlugin 2) found the kit of version 1"
  fi
  grep -q "1.0" "$work/other.log" || fail "the refused version is not named: $(cat "$work/other.log")"
  ;;
power-pkgconfig | power-cmake)
  # The power band, the tree's example of a band built from the kit alone:
  # built out of the tree with pkg-config or with the CMake package, then
  # registered and rendered with no system bus (it shows the AC line).
  need pkg-config
  need convert
  power=$source/examples/plugins/power
  if [ "$part" = power-pkgconfig ]; then
    gio=$(pkg-config --cflags --libs gio-2.0)
    # shellcheck disable=SC2086
    build_with_pkgconfig "$work/power.so" "" "$power"/*.cpp $gio
    module=$work/power.so
  else
    cmake -S "$power" -B "$work/power" -DCMAKE_PREFIX_PATH="$tree" \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" >"$work/cmake.log" 2>&1 ||
      fail "the power band does not configure with the CMake package: $(tail -20 "$work/cmake.log")"
    cmake --build "$work/power" >"$work/build.log" 2>&1 ||
      fail "the power band does not build: $(tail -20 "$work/build.log")"
    module=$work/power/power.so
  fi
  out=$(run_host register "$module" 2>&1) || fail "register $module: $out"
  cat >"$work/power.xml" <<LAYOUT
<home bgcolor="#FFFFFF">
  <default/>
  <plugin clsid="{6C0D6FFA-9939-47A4-B14B-EFD9ED6E73EB}" height="24" bgcolor="#102030" fgcolor="#F0F0F0"/>
</home>
LAYOUT
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus"
  out=$(run_host render "$work/power.xml" --width 160 -o "$work/power.png" --draw-log "$work/power.jsonl" 2>&1) ||
    fail "render of the power band: $out"
  [ "$(identify -format %h "$work/power.png")" = 24 ] || fail "the power band is not 24 high"
  [ "$(pixel "$work/power.png" 159 0)" = 102030 ] || fail "the power band's background: $(pixel "$work/power.png" 159 0)"
  grep -q '"AC power"' "$work/power.jsonl" || fail "the power band does not say AC power: $(cat "$work/power.jsonl")"
  [ "$(convert "$work/power.png" -format %k info:)" -gt 2 ] || fail "the power band drew nothing on its background"
  out=$(run_host check "$work/power.xml" 2>&1) || fail "check of the power band's layout: $out"
  sed -i 's/height="24"/heigth="24"/' "$work/power.xml"
  status=0
  out=$(run_host check "$work/power.xml" 2>&1) || status=$?
  [ "$status" = 1 ] && grep -q "power.xml:3:.*heigth" <<<"$out" || fail "the power band's check was not asked: $status: $out"
  ;;
abi)
  need abidw
  need abidiff
  bash "$source/scripts/abi_check.sh" "$tree" "$work"
  ;;
*) fail "unknown part '$part'" ;;
esac
echo "kit_test $part: ok"
