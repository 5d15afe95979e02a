// What the phone's modem says, through ModemManager on the system bus: the
// operator's name, the kind of network registration, and the text messages
// received. No ModemManager (no bus, no service, no modem) is no error: the
// texts are empty and the counts 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace hs {

struct ModemStatus {
    bool present = false;       // a modem answered
    int32_t receivedSms = 0;    // messages received and kept on the modem or SIM
    int32_t voiceMail = 0;      // voice mail waiting; ModemManager reports none, so 0
    std::string carrier;        // the operator's name as the network gives it
    std::string registration;   // "home", "roaming", "searching", "denied", "idle", or empty
};

// Asks ModemManager, waiting at most timeoutMs for each answer. The bus is
// $DBUS_SYSTEM_BUS_ADDRESS, else the system's; the service is never started
// for the question. Made on the caller's thread: never on one that must not
// wait.
HS_EXPORT ModemStatus ReadModemStatus(int timeoutMs);

// The modem's part of ModemManager's answer to GetManagedObjects, given as
// the serialized reply body of type (a{oa{sa{sv}}}): the first modem's texts,
// and the paths of its messages in *messages. Untrusted bytes: a reply of
// another shape gives nothing.
HS_EXPORT ModemStatus ModemStatusFromObjects(std::string_view serialized, std::vector<std::string>* messages);

// Whether one message, from its properties (serialized a{sv}), was received.
HS_EXPORT bool IsReceivedMessage(std::string_view serializedProperties);

// At most this many messages are asked about in one look.
inline constexpr size_t kMaxAskedMessages = 256;

}  // namespace hs
