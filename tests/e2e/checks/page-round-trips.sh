# shellcheck shell=bash
# Round trips through the real bridge, twice, so the second run sees the first run's storage.
for run in 1 2; do
  timeout 60 env E2E_STAMP="stamp-$run" "$host" >"$out/host-$run.out" 2>"$out/host-$run.err" || true
  grep '^E2E-RESULT ' "$out/host-$run.out" | sed 's/^E2E-RESULT //' >"$out/host-$run.json" || true
done
python3 - "$out/host-1.json" "$out/host-2.json" <<'PY' && pass "page round trips" || failed "page round trips (see $out/host-*.err)"
import json, sys
first, second = (json.load(open(p)) for p in sys.argv[1:3])
expect = {
    "page loaded from the embedded table": first["probe"]["href"] == "tirvane://localhost/index.html",
    "secure context": first["probe"]["secure"] is True,
    "root element": first["probe"]["root"] is True,
    "a command resolves": first["probe"]["version"] == "1.1.1",
    "an unknown command rejects": first["probe"]["notFound"] == "Command no_such_command not found",
    "an ungranted plugin command rejects": first["probe"]["acl"]
        == "Command plugin:clipboard-manager|read_text not allowed by ACL",
    "a core event reaches the page": first["events"]["event"] == {"n": 7},
    "log records reach the page": first["events"]["log"]["level"] == 3
        and first["events"]["log"]["message"].endswith("[tirvane_lib][INFO] e2e-marker"),
    "system stats through the bridge": set(first["probe"]["monitors"]["stats"]) == {"cpu_percent",
        "ram_percent", "ram_used_gb", "ram_total_gb", "gpu_percent", "net_download_mbps",
        "net_upload_mbps"} and first["probe"]["monitors"]["stats"]["ram_total_gb"] > 0,
    "battery reading": first["probe"]["monitors"]["battery"]["power_source"] in ("ac", "battery"),
    "brightness, or no brightness support": "no brightness support" in first["probe"]["monitors"].get("brightness", "no brightness support"),
    "os tag and install kind": first["probe"]["monitors"]["os"].startswith("linux-")
        and first["probe"]["monitors"]["kind"] == "direct",
    "network status": first["probe"]["monitors"]["net"]["kind"] in ("wifi", "ethernet", "cellular", "other", "none"),
    "web storage starts empty": first["probe"]["storedBefore"] is None,
    "web storage survives a restart": second["probe"]["storedBefore"] == "stamp-1",
    "a token is sealed and opened": first["probe"]["opened"] == "ghp_e2e"
        and "ghp_e2e" not in first["probe"]["sealed"],
    "a sealed token opens after a restart": second["probe"]["openedKept"] == "ghp_e2e",
    "the calendar status before any sign-in": isinstance(
        first["probe"]["calendar"]["status"].pop("configured", None), bool)
        and first["probe"]["calendar"]["status"]
        == {"signedIn": False, "needsReauth": False, "calendars": [], "eventCount": 0},
    "a feed on this computer is refused": first["probe"]["calendar"]["feed"]
        == "URL not allowed: only public http/https calendar feeds are supported",
    "a look-alike meeting link is refused": first["probe"]["calendar"]["meeting"]
        == "That meeting link isn't allowed.",
}
for what, ok in expect.items():
    print(("ok   - " if ok else "FAIL - ") + what)
sys.exit(0 if all(expect.values()) else 1)
PY

check "the sealing key is private" test "$(stat -c %a "$XDG_CONFIG_HOME/com.tirvane.app/data-protection.key")" = 600
