#!/usr/bin/env bash
# The installed tree, as a user gets it: installed into a temporary DESTDIR,
# moved elsewhere and run from there with a fresh HOME and no XDG variables.
#   install_test.sh BUILD_DIR SOURCE_DIR tree|manpages|unit|package|symbols
# Exit 77 (skipped) when the machine cannot run a check, with the reason.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
part=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Installs into DESTDIR with the prefix $work/inst; prints the tree's folder.
install_tree() {
  DESTDIR="$work/dest" cmake --install "$build" --prefix "$work/inst" --strip >/dev/null
  echo "$work/dest$work/inst"
}

# Runs a command as a new user would: nothing of ours in the environment
# (the sanitizers' options pass through), from a folder outside the build.
as_user() {
  (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 TZ=UTC \
     ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS+LSAN_OPTIONS="$LSAN_OPTIONS"} "$@")
}

# A draw log's calls of one operation in one band.
count_calls() { grep -c "\"band\":$2,\"op\":\"$3\"" "$1" || true; }

case "$part" in
tree)
  tree=$(install_tree)
  for file in bin/homescreen bin/pximage lib/homescreen/pennant.so lib/homescreen/gnomon.so lib/homescreen/power.so \
              lib/homescreen/libhsplatform.so lib/homescreen/homescreen-window.so lib/homescreen/homescreen-desktop.so lib/homescreen/homescreen-svg.so share/homescreen/home.xml share/homescreen/Home/icons/tasks.ico \
              share/homescreen/home/face.bmp share/homescreen/home/face@2x.bmp \
              share/homescreen/Home/icons/today@2x.gif share/homescreen/Home/icons/overdue@2x.gif \
              lib/systemd/user/homescreen.service etc/xdg/autostart/homescreen.desktop \
              share/applications/homescreen.desktop; do
    [ -f "$tree/$file" ] || fail "$file was not installed"
  done
  if found=$(grep -rlF "$build" "$tree"); then fail "the build folder's path is in: $found"; fi
  # No library search path with an empty entry, which the loader reads as
  # the current folder: neither in the build tree nor in the installed one.
  for elf in "$build"/bin/homescreen "$build"/bin/pximage "$build"/bin/*.so "$tree"/bin/* "$tree"/lib/homescreen/*.so; do
    paths=$(readelf -d "$elf" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p')
    [ -z "$paths" ] && continue
    case ":$paths:" in *::*) fail "$elf looks for libraries in the current folder: [$paths]" ;; esac
  done
  grep -qx "ExecStart=$work/inst/bin/homescreen show --desktop" "$tree/lib/systemd/user/homescreen.service" ||
    fail "the unit does not start the installed program"
  grep -qx "Exec=$work/inst/bin/homescreen show --desktop" "$tree/etc/xdg/autostart/homescreen.desktop" ||
    fail "the autostart entry does not start the installed program's desktop widget"

  mv "$tree" "$work/moved"
  mkdir "$work/home"
  bin=$work/moved/bin
  for program in homescreen pximage; do
    as_user "$bin/$program" --version | grep -qx "$program [0-9.]*" || fail "$program --version"
    as_user "$bin/$program" --help | grep -q usage || fail "$program --help"
  done

  out=$(as_user "$bin/homescreen" init) || fail "init: $out"
  layout=$work/home/.config/homescreen/layout.xml
  [ -f "$layout" ] && [ -f "$work/home/.config/homescreen/scheme.xml" ] || fail "init wrote no starter files"
  grep -qF "$layout" <<<"$out" || fail "init does not say where the layout is: $out"
  grep -qF "$work/moved/lib/homescreen/pennant.so" "$work/home/.config/homescreen/registry" ||
    fail "init did not register the installed plug-ins"
  echo '<!-- mine -->' >>"$layout"
  before=$(sha256sum "$layout")
  if err=$(as_user "$bin/homescreen" init 2>&1); then fail "a second init succeeded: $err"; fi
  grep -q "already there" <<<"$err" || fail "a second init does not say why: $err"
  [ "$(sha256sum "$layout")" = "$before" ] || fail "a second init changed the layout"

  # The default layout with the example's store, pictures found in the
  # moved tree without anything set.
  bash "$source/examples/make_tasks.sh" "$work/tasks" 2026-12-22 >/dev/null
  as_user "$bin/homescreen" render --tasks "$work/tasks" --now 2026-12-22T10:08 -o "$work/home.png" \
    --draw-log "$work/home.jsonl" || fail "render of the default layout: status $?"
  [ "$(count_calls "$work/home.jsonl" 0 TransparentImage)" = 3 ] || fail "the tasks band's icons were not drawn"
  [ "$(count_calls "$work/home.jsonl" 1 TransparentImage)" = 1 ] || fail "the clock face was not drawn"
  if grep -q '"ok":false' "$work/home.jsonl"; then fail "a drawing call failed: $(grep '"ok":false' "$work/home.jsonl" | head -1)"; fi

  # show finds its window in the moved tree: with no display here, SDL's
  # reason is what stops it, not the loader's. Without the module, the
  # loader's reason in the same one line.
  window=$work/moved/lib/homescreen/homescreen-window.so
  status=0
  err=$(as_user "$bin/homescreen" show 2>&1) || status=$?
  [ "$status" = 1 ] && grep -q "^homescreen: cannot open a window: .*not available" <<<"$err" ||
    fail "show in the moved tree, no display: status $status: $err"
  mv "$window" "$work/window.so"
  status=0
  err=$(as_user "$bin/homescreen" show 2>&1) || status=$?
  [ "$status" = 1 ] && [ "$err" = "homescreen: cannot open a window: $window: cannot open shared object file: No such file or directory" ] ||
    fail "show without its window module: status $status: $err"
  mv "$work/window.so" "$window"

  as_user "$bin/pximage" info "$work/moved/share/homescreen/Home/icons/tasks.ico" --size 16 | grep -q '"loaded":true' ||
    fail "pximage info of the installed icon"
  as_user "$bin/pximage" convert "$work/moved/share/homescreen/Home/icons/today.gif" "$work/today.png" ||
    fail "pximage convert"

  # Moved again, the registry names modules that are gone: the failure says
  # how to mend it, and `register` with no module does.
  mv "$work/moved" "$work/moved-again"
  bin=$work/moved-again/bin
  status=0
  err=$(as_user "$bin/homescreen" render -o "$work/gone.png" 2>&1) || status=$?
  [ "$status" != 0 ] || fail "render with vanished modules succeeded"
  grep -q "no longer exists.*homescreen register" <<<"$err" || fail "vanished module not reported with its mend: $err"
  as_user "$bin/homescreen" register >/dev/null || fail "register with no module"
  as_user "$bin/homescreen" render --tasks "$work/tasks" -o "$work/again.png" || fail "render after register: $?"
  ;;
manpages)
  tree=$(install_tree)
  for page in man1/homescreen.1 man1/pximage.1 man5/homescreen-layout.5 man7/homescreen-plugin.7; do
    file=$tree/share/man/$page.gz
    text=$(MANWIDTH=80 man -l -Tutf8 "$file" 2>"$work/man.err" | col -b) || fail "man -l $page: $(cat "$work/man.err")"
    grep -q "NAME" <<<"$text" && grep -q "SEE ALSO" <<<"$text" || fail "$page renders without its sections"
    warnings=$(zcat "$file" | groff -man -ww -z -Tutf8 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
  done
  ;;
unit)
  command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze is not installed"; exit 77; }
  tree=$(install_tree)
  # The unit names the program at its installed path: make that path real.
  ln -s "$tree" "$work/inst"
  unit=$tree/lib/systemd/user/homescreen.service
  # Its Documentation= pages are looked up among the installed ones.
  if ! result=$(MANPATH="$tree/share/man" systemd-analyze verify "$unit" 2>&1); then
    if grep -q "Failed to initialize manager\|Failed to lookup RuntimeDirectory" <<<"$result"; then
      echo "SKIP: systemd-analyze cannot run here: $result"
      exit 77
    fi
    fail "systemd-analyze verify: $result"
  fi
  [ -z "$result" ] || fail "systemd-analyze verify: $result"
  ;;
package)
  for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
  "$source/scripts/check_package.sh" "$work"/package/homescreen_*.deb
  "$source/scripts/check_package.sh" "$work"/package/homescreen-dev_*.deb
  ;;
symbols)
  # The platform library's dynamic symbols, as installed, are exactly those
  # its list names: nothing more (a new export, an instantiation of the
  # standard library or its type information let out by the compiler),
  # nothing less (a listed function gone or no longer marked).
  tree=$(install_tree)
  map=$source/platform/libhsplatform.map
  # Each carries the version of the interface that brought it (the map's
  # nodes, which are themselves absolute symbols of the table).
  nm -D --defined-only "$tree/lib/homescreen/libhsplatform.so" | awk '$2 != "A" {print $3}' >"$work/versioned"
  unversioned=$(grep -v '@@HOMESCREEN_[0-9]*\.[0-9]*$' "$work/versioned" || true)
  [ -z "$unversioned" ] || fail "libhsplatform.so exports without an interface version:"$'\n'"$unversioned"
  sed 's/@@.*//' "$work/versioned" | c++filt | LC_ALL=C sort -u >"$work/defined"
  sed -n 's/^ *"\(.*\)";$/\1/p; s/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$map" | LC_ALL=C sort -u >"$work/listed"
  leaked=$(grep -E '^(std::|__gnu_cxx::|typeinfo|vtable|VTT|guard variable)' "$work/defined" || true)
  [ -z "$leaked" ] || fail "libhsplatform.so lets out what is not its own:"$'\n'"$leaked"
  extra=$(LC_ALL=C comm -23 "$work/defined" "$work/listed")
  [ -z "$extra" ] || fail "libhsplatform.so exports what $map does not list:"$'\n'"$extra"
  missing=$(LC_ALL=C comm -13 "$work/defined" "$work/listed")
  [ -z "$missing" ] || fail "$map lists what libhsplatform.so does not export:"$'\n'"$missing"
  ;;
*) fail "unknown part '$part'" ;;
esac
echo "install_test $part: ok"
