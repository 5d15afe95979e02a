#!/usr/bin/env bash
# Writes the example task store, with due dates that follow today, into the
# given folder (default: build/example-tasks), and prints the folder.
#   examples/make_tasks.sh [FOLDER]
set -euo pipefail
out="${1:-build/example-tasks}"
mkdir -p "$out"
day() { date -d "$1" +%Y%m%d; }
stamp=$(date -u +%Y%m%dT%H%M%SZ)
task() {  # uid, summary, extra property lines
  printf 'BEGIN:VTODO\r\nUID:%s@example.homescreen\r\nDTSTAMP:%s\r\nSUMMARY:%s\r\n%b' "$1" "$stamp" "$2" "$3"
  printf 'END:VTODO\r\n'
}
{
  printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//homescreen//example tasks//EN\r\n'
  task water   "Water the plants"       "DUE;VALUE=DATE:$(day today)\r\n"
  task call    "Call the garage"        "DUE;VALUE=DATE:$(day today)\r\n"
  task report  "Send the report"        "DUE;VALUE=DATE:$(day tomorrow)\r\n"
  task library "Return library books"   "DUE;VALUE=DATE:$(day '3 days ago')\r\n"
  task tickets "Book the train tickets" "DUE;VALUE=DATE:$(day 'next week')\r\n"
  task someday "Learn the ukulele"      ""
  task bins    "Put the bins out"       "DUE;VALUE=DATE:$(day yesterday)\r\nSTATUS:COMPLETED\r\n"
  task dentist "Cancelled: dentist"     "DUE;VALUE=DATE:$(day today)\r\nSTATUS:CANCELLED\r\n"
  printf 'END:VCALENDAR\r\n'
} > "$out/tasks.ics"
echo "$out"
