# Sourced by the whole-program measurements: processor time of a process tree from /proc.

# "pid ticks" lines: user and system time, in clock ticks, of a process and all its descendants.
proc_ticks() {
  local pid=$1 fields child
  # Fields after the parenthesised name; utime and stime are the 12th and 13th of them.
  fields=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null) && echo "$pid $(awk '{ print $12 + $13 }' <<<"$fields")"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do proc_ticks "$child"; done
}

# The same for the web view's processes alone: the descendants of the core.
web_ticks() { proc_ticks "$1" | awk -v core="$1" '$1 != core'; }
