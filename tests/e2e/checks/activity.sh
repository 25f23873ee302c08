# shellcheck shell=bash
# The coding assistant's views in the whole program: Claude Code's hook posts to the real endpoint
# light the activity pill and a stop gives the face back; a status-line post fills the usage
# meter, which Ctrl+Alt+U opens. The endpoint serves on a free port, through the port setting.
activity_port=$(free_port)
activity_scenario() {
  activity_in=$work/activity.in lintel_out=$out/activity.out
  mkfifo "$activity_in"
  env E2E_LINTEL=1 E2E_ACTIVITY_PORT="$activity_port" "$host" <"$activity_in" >"$lintel_out" \
    2>"$out/activity.err" &
  activity_host=$!
  exec 3>"$activity_in"
  hook() { curl -s -m 5 --retry 10 --retry-connrefused --retry-delay 1 -o /dev/null -w '%{http_code}' \
    -H 'Content-Type: application/json' -d "$2" "http://127.0.0.1:$activity_port/$1"; }
  # Waits up to 10 s for the pill to show the label and answers with its state, label and line.
  pill_shows() {
    ask '' "const want = '$1', pill = () => document.querySelector('[data-activity-pill]');"\
" const label = () => pill()?.querySelector('[data-label]')?.textContent ?? null;"\
" for (let i = 0; i < 200 && label() !== want; i++) await new Promise(r => setTimeout(r, 50));"\
" return n + ' ' + (pill() ? pill().dataset.state + ' ' + label() + ' | '"\
" + (pill().querySelector('[data-context-line]')?.textContent ?? '') : 'none');"
  }
  if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
    # The lintel's window alone: drawn whole only with a compositing manager.
    xcompmgr >"$out/activity-xcompmgr.log" 2>&1 &
    compositor=$!
    sleep 3
    # The pill is the collapsed face's; a pointer left on the lintel holds it open.
    xdotool mousemove 640 20 sleep 0.3 mousemove_relative -- 460 680
    check "with the pointer off it, the lintel is collapsed" settled "collapsed 116x36"
    session='"session_id":"e2e-1","cwd":"/home/u/proj"'
    check "a tool hook is taken" test "$(hook claude-activity \
"{$session,\"hook_event_name\":\"PreToolUse\",\"tool_name\":\"Bash\",\"tool_input\":{\"command\":\"npm run build\"}}")" = 200
    pill_shows Building
    check "the pill shows the build" answered 'bash Building | $ npm run build'
    sleep 3
    import -window "$lwid" "$out/activity-bash.png" && pass "screenshot in $out/activity-bash.png"
    hook claude-activity "{$session,\"hook_event_name\":\"PermissionRequest\",\"tool_name\":\"Bash\",\"tool_input\":{\"command\":\"rm -rf build\"}}" >/dev/null
    pill_shows 'Needs approval'
    check "a permission request takes over" answered 'permission Needs approval | Bash needs permission  rm -rf build'
    sleep 3
    import -window "$lwid" "$out/activity-permission.png" && pass "screenshot in $out/activity-permission.png"
    hook claude-activity "{$session,\"hook_event_name\":\"Stop\"}" >/dev/null
    pill_shows Done
    check "a stop shows Done" answered 'done Done | '
    ask '' "for (let i = 0; i < 100 && document.querySelector('[data-activity-pill]'); i++)"\
" await new Promise(r => setTimeout(r, 50)); return n + ' ' + !document.querySelector('[data-activity-pill]');"
    check "then the pill goes" answered true

    resets=$(($(date +%s) + 7500))
    check "a status-line post is taken" test "$(hook claude-statusline \
"{\"rate_limits\":{\"five_hour\":{\"used_percentage\":42,\"resets_at\":$resets},\"seven_day\":{\"used_percentage\":67,\"resets_at\":$((resets + 200000))}}}")" = 200
    xdotool key ctrl+alt+u
    ask '' "$until_shown const c = await until('[data-card=\"claude\"] [data-session-percent]');"\
" return n + ' ' + (c ? document.querySelector('[data-card=\"claude\"]').dataset.cardStatus + ' ' + c.textContent"\
" + ' ' + document.querySelector('[data-card=\"claude\"] [data-weekly-percent]').textContent : 'none');"
    check "Ctrl+Alt+U opens the usage meter with the reading, live" answered 'live 42% 67%'
    sleep 3
    import -window "$lwid" "$out/activity-usage.png" && pass "screenshot in $out/activity-usage.png"
    kill "$compositor"
    wait "$compositor" 2>/dev/null || true
  else
    failed "the activity host is ready (see $out/activity.err)"
  fi
  exec 3>&-
  kill "$activity_host" 2>/dev/null || true
  wait "$activity_host" 2>/dev/null || true
}
activity_scenario
