#!/usr/bin/env bash
# Writes the example task store, with due dates that follow today (or the
# given day), into the given folder (default: build/example-tasks), and
# prints the folder.
#   examples/make_tasks.sh [FOLDER [YYYY-MM-DD]]
set -euo pipefail
out="${1:-build/example-tasks}"
base="${2:-today}"
mkdir -p "$out"
day() { date -d "$base $1" +%Y%m%d; }
stamp=$(date -u +%Y%m%dT%H%M%SZ)
task() {  # uid, summary, extra property lines
  printf 'BEGIN:VTODO\r\nUID:%s@example.homescreen\r\nDTSTAMP:%s\r\nSUMMARY:%s\r\n%b' "$1" "$stamp" "$2" "$3"
  printf 'END:VTODO\r\n'
}
event() {  # uid, summary, location, day, start HHMM, end HHMM (local time)
  printf 'BEGIN:VEVENT\r\nUID:%s@example.homescreen\r\nDTSTAMP:%s\r\nSUMMARY:%s\r\n' "$1" "$stamp" "$2"
  [ -z "$3" ] || printf 'LOCATION:%s\r\n' "$3"
  printf 'DTSTART:%sT%s00\r\nDTEND:%sT%s00\r\nEND:VEVENT\r\n' "$(day "$4")" "$5" "$(day "$4")" "$6"
}
{
  printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//homescreen//example tasks//EN\r\n'
  task water   "Water the plants"       "DUE;VALUE=DATE:$(day "+0 days")\r\n"
  task call    "Call the garage"        "DUE;VALUE=DATE:$(day "+0 days")\r\n"
  task report  "Send the report"        "DUE;VALUE=DATE:$(day "+1 day")\r\n"
  task library "Return library books"   "DUE;VALUE=DATE:$(day "-3 days")\r\n"
  task tickets "Book the train tickets" "DUE;VALUE=DATE:$(day "+7 days")\r\n"
  task someday "Learn the ukulele"      ""
  task bins    "Put the bins out"       "DUE;VALUE=DATE:$(day "-1 day")\r\nSTATUS:COMPLETED\r\n"
  task dentist "Cancelled: dentist"     "DUE;VALUE=DATE:$(day "+0 days")\r\nSTATUS:CANCELLED\r\n"
  # The appointments the tasks band shows the next of (the calendars are
  # the task stores unless told otherwise).
  event optician "Optician" "High Street 12" "+0 days" 1430 1500
  event standup  "Team meeting" ""           "+1 day"  0930 1000
  printf 'END:VCALENDAR\r\n'
} > "$out/tasks.ics"
echo "$out"
