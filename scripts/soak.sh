#!/usr/bin/env bash
# Runs `homescreen run` and `homescreen show` (in an X server of its own,
# Xvfb) side by side for the given number of seconds while the task store,
# the layout and the colour scheme churn: every second a file is written,
# renamed or deleted in each. Reports each host's resident set, open
# descriptors and threads once it has settled and at the end, and fails when
# one of them grew (or a host ended on its own).
#
#   scripts/soak.sh SECONDS [BUILD]     (BUILD: a build folder, default build)
#
# Exit status: 0 when everything stayed flat, 1 when something grew or a
# host ended, 2 for a wrong command line, 77 when there is no Xvfb.
#
# Environment:
#   HS_SOAK_RSS_SLACK_KB   growth of the resident set still taken as flat
#                          (default 8192, plus 10 % of the settled figure)
#   HS_SOAK_SETTLE         seconds before the first figures (default: a tenth
#                          of the run, at least 3 and at most 30)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]] || [ "$1" -lt 6 ]; then
  echo "usage: scripts/soak.sh SECONDS [BUILD]   (SECONDS at least 6)" >&2
  exit 2
fi
DURATION=$1
BUILD=$(cd "${2:-build}" && pwd)
HOST="$BUILD/bin/homescreen"
[ -x "$HOST" ] || { echo "soak: no $HOST" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "soak: no Xvfb (scripts/setup.sh installs it)" >&2; exit 77; }
SLACK_KB=${HS_SOAK_RSS_SLACK_KB:-8192}
SETTLE=${HS_SOAK_SETTLE:-$(( DURATION / 10 < 3 ? 3 : (DURATION / 10 > 30 ? 30 : DURATION / 10) ))}
EXAMPLES="$PWD/examples"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/hs-soak-XXXXXX")
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

# A private home: registry, store, configuration; nothing of the user's.
export HOMESCREEN_REGISTRY="$WORK/registry" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"
export XDG_STATE_HOME="$WORK/state" XDG_DATA_HOME="$WORK/share"
unset HOMESCREEN_TRACE HOMESCREEN_TASKS
STORE="$WORK/tasks"
mkdir -p "$STORE" "$XDG_CONFIG_HOME"
"$HOST" register >/dev/null
cp "$EXAMPLES/scheme.xml" "$WORK/scheme.xml"
"$HOST" scheme "$WORK/scheme.xml" >/dev/null
cp "$EXAMPLES/home.xml" "$WORK/layout.xml"

# Writes the file whole through a temporary one, as editors and clients do.
put() {
  cat >"$1.tmp"
  mv -f "$1.tmp" "$1"
}
task_file() {  # uid, due day offset
  printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:%s\r\nSUMMARY:task %s\r\nDUE;VALUE=DATE:%s\r\nEND:VTODO\r\nEND:VCALENDAR\r\n' \
    "$1" "$1" "$(date -d "$2 days" +%Y%m%d)"
}
for i in 1 2 3; do task_file "start-$i" "$i" | put "$STORE/start-$i.ics"; done

# One step of the churn, the Nth: the store gets a new file, an old one
# renamed and the oldest deleted; the layout is rewritten with another label,
# renamed away and back, or deleted and written again; the scheme likewise.
churn() {
  local n=$1
  task_file "t$n" $(( n % 9 - 4 )) | put "$STORE/t$n.ics"
  [ -e "$STORE/t$(( n - 1 )).ics" ] && mv -f "$STORE/t$(( n - 1 )).ics" "$STORE/renamed-$n.ics"
  rm -f "$STORE/renamed-$(( n - 4 )).ics"
  case $(( n % 3 )) in
    0) sed "s/ tasks<\/text> pending/ tasks<\/text> pending ($n)/" "$EXAMPLES/home.xml" | put "$WORK/layout.xml" ;;
    1) mv -f "$WORK/layout.xml" "$WORK/layout.away" && mv -f "$WORK/layout.away" "$WORK/layout.xml" ;;
    2) rm -f "$WORK/layout.xml" && cp "$EXAMPLES/home.xml" "$WORK/layout.xml" ;;
  esac
  case $(( n % 3 )) in
    0) sed "s/#C82828/#$(printf '%02X' $(( n % 256 )))2828/" "$EXAMPLES/scheme.xml" | put "$WORK/scheme.xml" ;;
    1) rm -f "$WORK/scheme.xml" ;;
    2) cp "$EXAMPLES/scheme.xml" "$WORK/scheme.xml" ;;
  esac
}

# The X server for show, on a free display number.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 3>"$WORK/display" &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { echo "soak: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -1 "$WORK/display")"
export DISPLAY

"$HOST" run "$WORK/layout.xml" --tasks "$STORE" -o "$WORK/run.png" --interval 100 --quiet 2>"$WORK/run.log" &
RUN=$!
PIDS+=($RUN)
"$HOST" show "$WORK/layout.xml" --tasks "$STORE" --interval 100 --quiet 2>"$WORK/show.log" &
SHOW=$!
PIDS+=($SHOW)

# Both up before anything churns: a host that cannot read its layout at
# the start ends there.
for _ in $(seq 200); do [ -s "$WORK/run.png" ] && break; sleep 0.1; done
sleep 2
for name in run show; do
  pid=$([ $name = run ] && echo $RUN || echo $SHOW)
  kill -0 "$pid" 2>/dev/null || { echo "soak: $name did not start:" >&2; cat "$WORK/$name.log" >&2; exit 1; }
done

# Read while nothing churns, the smallest of a few looks: a thread or
# descriptor that a reload holds for a moment is not growth; one that stays
# is.
figures() {  # pid -> "RSS_KB FDS THREADS"
  local pid=$1 rss=999999999 fds=999999 threads=999999 r f t
  for _ in 1 2 3 4 5; do
    r=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 1
    t=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 1
    f=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)
    [ -n "$r" ] || return 1
    [ "$r" -lt "$rss" ] && rss=$r
    [ "$f" -lt "$fds" ] && fds=$f
    [ "$t" -lt "$threads" ] && threads=$t
    sleep 0.2
  done
  echo "$rss $fds $threads"
}

alive() { kill -0 "$1" 2>/dev/null; }

declare -A START END
step=0
start_time=$(date +%s)
end_time=$(( start_time + DURATION ))
while [ "$(date +%s)" -lt "$end_time" ]; do
  step=$(( step + 1 ))
  churn "$step"
  if [ "$step" -eq "$SETTLE" ]; then
    sleep 2  # quiet, as at the end: no reload is under way when the figures are read
    for name in run show; do
      pid=$([ $name = run ] && echo $RUN || echo $SHOW)
      START[$name]=$(figures "$pid") || { echo "soak: $name ended early" >&2; cat "$WORK/$name.log" >&2; exit 1; }
    done
  fi
  sleep 1
done
# Quiet again for a moment: the last churn's reload is over when the end is read.
task_file "last" 0 | put "$STORE/last.ics"
sleep 2

status=0
printf '%-5s %10s %10s %6s %6s %8s %8s\n' host rss-start rss-end fds fds-end threads thr-end
for name in run show; do
  pid=$([ $name = run ] && echo $RUN || echo $SHOW)
  if ! alive "$pid" || ! END[$name]=$(figures "$pid"); then
    echo "soak: $name ended on its own:" >&2
    cat "$WORK/$name.log" >&2
    status=1
    continue
  fi
  read -r rss0 fds0 thr0 <<<"${START[$name]}"
  read -r rss1 fds1 thr1 <<<"${END[$name]}"
  printf '%-5s %8s kB %8s kB %6s %6s %8s %8s\n' "$name" "$rss0" "$rss1" "$fds0" "$fds1" "$thr0" "$thr1"
  if [ "$fds1" -gt "$fds0" ]; then echo "soak: $name: open descriptors grew from $fds0 to $fds1" >&2; status=1; fi
  if [ "$thr1" -gt "$thr0" ]; then echo "soak: $name: threads grew from $thr0 to $thr1" >&2; status=1; fi
  if [ "$rss1" -gt $(( rss0 + rss0 / 10 + SLACK_KB )) ]; then
    echo "soak: $name: resident set grew from $rss0 kB to $rss1 kB" >&2
    status=1
  fi
done
[ -s "$WORK/run.png" ] || { echo "soak: run wrote no picture" >&2; status=1; }
echo "soak: $step churn steps in $DURATION s"
exit $status
