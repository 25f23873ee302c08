# shellcheck shell=bash
# Bluetooth devices: the program on a private system bus whose BlueZ is python-dbusmock's, with a
# headset connected and a keyboard paired. The device list comes through the bridge, and the
# keyboard connecting reaches the page once as "device-connection".
if /usr/bin/python3 -c 'import dbusmock' 2>/dev/null; then
  { read -r bt_bus; read -r bt_bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  bt_devices='{"devices": [
    {"address": "AA:BB:CC:DD:EE:01", "alias": "Aria Headphones", "paired": true, "connected": true,
     "battery": 72},
    {"address": "AA:BB:CC:DD:EE:02", "alias": "MX Keys", "paired": true}]}'
  DBUS_SYSTEM_BUS_ADDRESS=$bt_bus /usr/bin/python3 -m dbusmock --system \
    --template "$here/../fakes/bluez_template.py" -p "$bt_devices" >"$out/bluez.log" 2>&1 &
  bt_bluez=$!
  bluez_up() {
    dbus-send --bus="$bt_bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.bluez 2>/dev/null | grep -q 'boolean true'
  }
  for _ in $(seq 100); do bluez_up && break; sleep 0.1; done
  bt_in=$work/bluetooth.in lintel_out=$out/bluetooth.out
  mkfifo "$bt_in"
  env DBUS_SYSTEM_BUS_ADDRESS="$bt_bus" E2E_LINTEL=1 "$host" <"$bt_in" >"$lintel_out" \
    2>"$out/bluetooth.err" &
  bt_host=$!
  exec 3>"$bt_in"
  # The page's answer to the script that returned {key: ...}, as JSON.
  reply() {
    for _ in $(seq 150); do grep -q "^E2E-REPLY {\"$1\"" "$lintel_out" && break; sleep 0.1; done
    grep -m 1 "^E2E-REPLY {\"$1\"" "$lintel_out" | sed 's/^E2E-REPLY //'
  }
  if wait_for 'E2E-READY true'; then
    page "const t = window.__TIRVANE__; window.__devices = [];"\
" await t.listen('device-connection', e => window.__devices.push(e.payload));"\
" return {devices: await t.invoke('get_connected_devices')};"
    check "the device list: the computer, then the connected headset with its battery" python3 -c '
import json, sys
devices = json.loads(sys.argv[1])["devices"]
headset = {"id": "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01", "name": "Aria Headphones", "battery": 72,
           "battery_known": True, "device_type": "headphones", "charging": False, "connected": True}
sys.exit(0 if [d["id"] for d in devices] == ["laptop", headset["id"]] and devices[1] == headset
         else 1)' "$(reply devices)"
    # The watcher has taken the devices as they were; what changes now is news.
    sleep 1
    dbus-send --bus="$bt_bus" --print-reply --dest=org.bluez / org.bluez.Mock.ConnectDevice \
      string:hci0 string:AA:BB:CC:DD:EE:02 >/dev/null
    # Announced once it has settled for 4 s; a second more shows that it came once.
    page "for (let i = 0; i < 200 && !window.__devices.length; i++)"\
" await new Promise(r => setTimeout(r, 50));"\
" await new Promise(r => setTimeout(r, 1000)); return {events: window.__devices};"
    check "a keyboard connecting reaches the page once as device-connection" python3 -c '
import json, sys
keyboard = {"id": "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_02", "name": "MX Keys", "connected": True,
            "device_type": "keyboard"}
sys.exit(0 if json.loads(sys.argv[1])["events"] == [keyboard] else 1)' "$(reply events)"
    # Two seconds after the connection the lintel announces it, without a level it does not know.
    page "for (let i = 0; i < 100 && !document.querySelector('[data-item^=\"device-on-\"]'); i++)"\
" await new Promise(r => setTimeout(r, 50));"\
" return {banner: document.querySelector('[data-item^=\"device-on-\"]')?.textContent ?? null};"
    check "the lintel announces the keyboard" test "$(reply banner)" = '{"banner":"ConnectedMX KeysKeyboard"}'
  else
    failed "the Bluetooth host is ready (see $out/bluetooth.err)"
  fi
  exec 3>&-
  kill "$bt_host" "$bt_bluez" "$bt_bus_pid" 2>/dev/null || true
  wait "$bt_host" "$bt_bluez" 2>/dev/null || true
else
  failed "python3-dbusmock is installed (scripts/setup)"
fi
