'''A ModemManager-shaped service for the modem tests: one modem on a roaming
network with four messages on it, of which two were received, one is our own
waiting to be sent and one is a delivery report.'''

import dbus

from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.ModemManager1'
MAIN_OBJ = '/org/freedesktop/ModemManager1'
MAIN_IFACE = 'org.freedesktop.DBus.ObjectManager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MODEM = '/org/freedesktop/ModemManager1/Modem/0'


def load(mock, parameters):
    messages = []
    # (MMSmsState, MMSmsPduType): received deliver, received deliver, stored submit, received status report
    for number, (state, pdu) in enumerate([(3, 1), (3, 1), (1, 2), (3, 3)]):
        path = f'/org/freedesktop/ModemManager1/SMS/{number}'
        mock.AddObject(path, 'org.freedesktop.ModemManager1.Sms',
                       {'State': dbus.UInt32(state), 'PduType': dbus.UInt32(pdu), 'Text': 'hello'}, [])
        messages.append(dbus.ObjectPath(path))
    mock.AddObject(MODEM, 'org.freedesktop.ModemManager1.Modem', {'State': dbus.Int32(8)}, [])
    modem = mockobject.objects[MODEM]
    modem.AddProperties('org.freedesktop.ModemManager1.Modem.Modem3gpp',
                        {'OperatorName': 'Example Mobile', 'RegistrationState': dbus.UInt32(5)})
    modem.AddProperties('org.freedesktop.ModemManager1.Modem.Messaging',
                        {'Messages': dbus.Array(messages, signature='o')})
