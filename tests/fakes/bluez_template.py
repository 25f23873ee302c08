'''BlueZ for the device tests: python-dbusmock's bluez5 mock with the adapter "hci0" and the
devices of the parameters already there when the name is owned, as after a restart of
bluetoothd, and a method that gives a device a battery.

Parameters: {"devices": [{"address": "AA:BB:CC:DD:EE:01", "alias": "Aria Headphones",
"paired": true, "connected": true, "battery": 72}, ...]}
'''

import dbus

from dbusmock import OBJECT_MANAGER_IFACE, mockobject
from dbusmock.templates import bluez5
# The mock's own methods (AddDevice, PairDevice, ConnectDevice, ...) are taken from the names
# this module holds.
from dbusmock.templates.bluez5 import *  # noqa: F401,F403 pylint: disable=wildcard-import

BATTERY_IFACE = 'org.bluez.Battery1'


@dbus.service.method(bluez5.BLUEZ_MOCK_IFACE, in_signature='oy', out_signature='')
def AddBattery(_self, device_path, percentage):
    '''Gives the device at `device_path` an org.bluez.Battery1 with `percentage`.'''
    properties = {'Percentage': dbus.Byte(percentage, variant_level=1)}
    mockobject.objects[device_path].AddProperties(BATTERY_IFACE, properties)
    mockobject.objects['/'].EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}', [
        dbus.ObjectPath(device_path), {BATTERY_IFACE: properties}])


def load(mock, parameters):
    bluez5.load(mock, parameters)
    # The main object is registered under its path only after the template has loaded.
    mockobject.objects.setdefault('/', mock)
    bluez5.AddAdapter(mock, 'hci0', 'tirvane-test')
    for device in parameters.get('devices', []):
        address = device['address']
        path = bluez5.AddDevice(mock, 'hci0', address, device['alias'])
        if device.get('paired'):
            bluez5.PairDevice(mock, 'hci0', address, 0)
        if device.get('connected'):
            bluez5.ConnectDevice(mock, 'hci0', address)
        if 'battery' in device:
            AddBattery(mock, path, device['battery'])
