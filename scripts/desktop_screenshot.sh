#!/usr/bin/env bash
# The README's picture of the widget on a desktop: the example home screen
# shown with `show --desktop` on a headless sway (run as nobody, since sway
# will not run as root) with a wallpaper and a terminal window beside it,
# taken with grim.
#   scripts/desktop_screenshot.sh [OUT.png]     (default examples/desktop.png)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-examples/desktop.png}
scripts/demo.sh >/dev/null
work=$(mktemp -d)
runtime=$work/runtime
mkdir -m 700 "$runtime"
user=$(id -u)
if [ "$user" -eq 0 ]; then chown nobody:nogroup "$runtime"; fi
cleanup() {
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
convert -size 1024x640 gradient:'#2b5876-#4e4376' "$work/wall.png"
chmod 755 "$work"; chmod 644 "$work/wall.png"
cat >"$work/sway.conf" <<CONF
output HEADLESS-1 resolution 1024x640 position 0 0 bg $work/wall.png fill
default_border pixel 2
CONF
chmod 644 "$work/sway.conf"
as_sway_user=()
[ "$user" -eq 0 ] && as_sway_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
"${as_sway_user[@]}" env -i HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
  WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 PATH=/usr/bin:/bin sway -c "$work/sway.conf" \
  >"$work/sway.log" 2>&1 &
for _ in $(seq 100); do [ -S "$runtime/wayland-1" ] && break; sleep 0.1; done
export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-1
SWAYSOCK=$(ls "$runtime"/sway-ipc.*.sock)
export SWAYSOCK
export HOMESCREEN_REGISTRY=$PWD/build/registry HOMESCREEN_DATA=$PWD/examples/data
# The store's dates follow the day the clock is pinned to.
tasks=$(examples/make_tasks.sh "$work/tasks" 2026-12-22)
build/bin/homescreen show --desktop examples/home.xml --tasks "$tasks" --now 2026-12-22T10:08 &
foot -- sh -c 'echo "\$ homescreen show --desktop"; sleep 600' >/dev/null 2>&1 &
for _ in $(seq 100); do swaymsg -t get_tree | grep -q '"app_id": "foot"' && break; sleep 0.1; done
swaymsg '[app_id=foot] floating enable, resize set 600 380, move position 40 220' >/dev/null
sleep 2
grim "$out"
echo "$PWD/$out"
