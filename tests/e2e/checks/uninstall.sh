# shellcheck shell=bash
# The uninstall mode, anywhere on the command line, without a display.
claude=$work/claude
mkdir -p "$claude"
cmd='curl -s -X POST http://127.0.0.1:7422/claude-activity -H \"Content-Type: application/json\" -d @- || true'
printf '{"hooks":{"Stop":[{"hooks":[{"command":"%s","type":"command"}]}]},"model":"m"}' "$cmd" >"$claude/settings.json"
set +e
env -u DISPLAY CLAUDE_CONFIG_DIR="$claude" "$tirvane" --autostart --uninstall-cleanup >/dev/null 2>&1
rc=$?
set -e
check "uninstall mode: exit 0" test "$rc" -eq 0
check "uninstall mode: our hook removed, the rest kept" \
  test "$(cat "$claude/settings.json")" = $'{\n  "model": "m"\n}'
check "uninstall mode: its log" test "$(grep -c 'uninstall-cleanup: ' \
  "$XDG_DATA_HOME/com.tirvane.app/logs/uninstall-cleanup.log")" -eq 4
