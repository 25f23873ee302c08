# shellcheck shell=bash
# The settings window in the real program: each pane shown (a screenshot of each), the slim
# switch and a new widget page reaching the lintel through web storage, and the Claude Code
# activity switch taking the hooks out of and back into a Claude Code folder of its own, and only
# the settings window's page allowed to ask for the machine's position.
claude_dir=$work/claude-settings
mkdir -p "$claude_dir"
CLAUDE_CONFIG_DIR=$claude_dir start_lintel_host settings
# Runs the body of an async function in a page ("@control-center" for the settings window) and
# prints what it returns; numbered, so that an earlier reply does not count.
echo 0 >"$work/settings-asks"
in_page() {
  local n line
  n=$(($(cat "$work/settings-asks") + 1))
  echo "$n" >"$work/settings-asks"
  page "${1:+$1 }return 'sa-$n:' + await (async () => { $until_shown ${2//$'\n'/ } })();"
  for _ in $(seq 150); do
    if line=$(grep -m 1 "^E2E-REPLY \"sa-$n:" "$lintel_out"); then
      sed -E 's/^E2E-REPLY "sa-[0-9]+:(.*)"$/\1/' <<<"$line"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
in_settings() { in_page "@control-center" "$1"; }
settings_id() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Tirvane Settings$' 2>/dev/null | head -n 1 | grep . && return 0
    sleep 0.1
  done
  return 1
}
lintel_state() { in_page "" "return document.querySelector('[data-shape]')?.dataset.state ?? 'none';"; }
lintel_becomes() { for _ in $(seq 50); do [[ $(lintel_state) == "$1" ]] && return 0; sleep 0.1; done; return 1; }
ours_in_settings() { grep -q '127.0.0.1:7422/claude-activity' "$claude_dir/settings.json" 2>/dev/null; }
eventually() { for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done; return 1; }
not() { ! "$@"; }

if wait_for 'E2E-READY true' && lwid=$(find_lintel); then
  xdotool mousemove 1100 700
  page "await window.__TIRVANE__.invoke('open_control_center'); return 'settings opened';"
  if wait_for 'E2E-REPLY "settings opened"' && swid=$(settings_id); then
    pass "the settings window opens"
    for pane in General Lintel Widgets Alerts Integrations About; do
      title=$(in_settings "
        [...document.querySelectorAll('.cc-pane-item')].find((b) => b.textContent === '$pane')?.click();
        await new Promise(r => setTimeout(r, 600)); return document.querySelector('h1')?.textContent ?? 'none';")
      check "the $pane pane shows" test "$title" = "$pane"
      # The answer comes before the window has painted the pane.
      sleep 1
      import -window "$swid" "$out/settings-${pane,,}.png" && pass "screenshot in $out/settings-${pane,,}.png"
    done

    check "the lintel starts collapsed" lintel_becomes collapsed
    in_settings "[...document.querySelectorAll('.cc-pane-item')].find((b) => b.textContent === 'Lintel').click();
      (await until('[aria-label=\"Slim lintel\"]')).click(); return 'slim on';" >/dev/null
    check "the slim switch makes the lintel slim" lintel_becomes slim
    in_settings "document.querySelector('[aria-label=\"Slim lintel\"]').click(); return 'slim off';" >/dev/null
    check "and switching it off brings the collapsed lintel back" lintel_becomes collapsed

    in_settings "[...document.querySelectorAll('.cc-pane-item')].find((b) => b.textContent === 'Widgets').click();
      (await until('[aria-label=\"Add page\"]')).click(); return 'added';" >/dev/null
    six_pages() { [[ $(in_page "" "return JSON.parse(localStorage.getItem('tirvane-widget-store') ?? '{}').state?.pages?.length ?? 0;") == 6 ]]; }
    check "a page added in the settings reaches the lintel's store" eventually six_pages
    pointer_to_pill
    wait_for 'E2E-EVENT lintel-enter'
    sixth_shown() { [[ $(in_page "" "return document.querySelector('[aria-label=\"Page 6\"]') ? 'shown' : 'none';") == shown ]]; }
    check "and the expanded lintel offers it" eventually sixth_shown
    import -window root "$out/settings-lintel-pages.png" && pass "screenshot in $out/settings-lintel-pages.png"
    xdotool mousemove_relative -- 0 680

    in_settings "[...document.querySelectorAll('.cc-pane-item')].find((b) => b.textContent === 'Integrations').click();
      await until('[aria-label=\"Claude Code activity\"]'); return 'integrations';" >/dev/null
    check "the lintel installed the hooks it starts with" eventually ours_in_settings
    in_settings "document.querySelector('[aria-label=\"Claude Code activity\"]').click(); return 'off';" >/dev/null
    check "switching Claude Code activity off takes the hooks out" eventually not ours_in_settings
    in_settings "document.querySelector('[aria-label=\"Claude Code activity\"]').click(); return 'on';" >/dev/null
    check "and on puts them back in CLAUDE_CONFIG_DIR" eventually ours_in_settings
    config=$(in_settings "return document.body.textContent.includes(' · Config: $claude_dir') ? 'named' : 'not named';")
    check "the usage meter names that folder" test "$config" = named

    # Without a position service the allowed ask ends unavailable or out of time, not refused.
    geo="return await new Promise((r) => navigator.geolocation.getCurrentPosition(() => r('allowed'),
      (e) => r(e.code === e.PERMISSION_DENIED ? 'denied' : 'allowed'), { timeout: 3000 }));"
    check "the settings window may ask for the position" test "$(in_settings "$geo")" = allowed
    check "and the lintel may not" test "$(in_page "" "$geo")" = denied
  else
    failed "the settings window opens"
  fi
else
  failed "the settings host is ready (see $out/settings.err)"
fi
stop_lintel_host
