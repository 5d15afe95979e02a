#include "platform/modem/modem_status.h"

#include <gio/gio.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "platform/gio/gio_library.h"

namespace hs {
namespace {

// GIO is loaded on first use (platform/gio): the entry points below make sure
// it is there before anything here calls it; without it there is no modem.
const gio::Functions& Gio() { return *gio::Library(); }

constexpr const char* kService = "org.freedesktop.ModemManager1";
constexpr const char* kRoot = "/org/freedesktop/ModemManager1";
constexpr const char* kModem = "org.freedesktop.ModemManager1.Modem";
constexpr const char* kModem3gpp = "org.freedesktop.ModemManager1.Modem.Modem3gpp";
constexpr const char* kMessaging = "org.freedesktop.ModemManager1.Modem.Messaging";
constexpr const char* kSms = "org.freedesktop.ModemManager1.Sms";

// ModemManager's values (MMModem3gppRegistrationState, MMSmsState, MMSmsPduType).
constexpr guint32 kSmsReceived = 3;
constexpr guint32 kPduSubmit = 2;
constexpr guint32 kPduStatusReport = 3;

struct VariantUnref {
    void operator()(GVariant* v) const { Gio().g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
struct ObjectUnref {
    void operator()(gpointer o) const { Gio().g_object_unref(o); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;

// Bytes from outside, taken as a value of the given type: GLib checks every
// offset of a value it does not trust, and a value of the wrong shape reads
// as the type's empty value.
VariantPtr FromBytes(std::string_view bytes, const char* type) {
    GBytes* data = Gio().g_bytes_new(bytes.data(), bytes.size());
    GVariant* v = Gio().g_variant_new_from_bytes(reinterpret_cast<const GVariantType*>(type), data, FALSE);
    Gio().g_bytes_unref(data);
    return VariantPtr(Gio().g_variant_ref_sink(v));
}

std::string Serialize(GVariant* v) {
    return std::string(static_cast<const char*>(Gio().g_variant_get_data(v)), Gio().g_variant_get_size(v));
}

std::string_view RegistrationWord(guint32 state) {
    switch (state) {
        case 0: return "idle";
        case 1: case 6: case 9: return "home";
        case 2: return "searching";
        case 3: return "denied";
        case 5: case 7: case 10: return "roaming";
        default: return "";
    }
}

std::string LookupText(GVariant* properties, const char* name) {
    VariantPtr v(Gio().g_variant_lookup_value(properties, name, G_VARIANT_TYPE_STRING));
    return v ? Gio().g_variant_get_string(v.get(), nullptr) : "";
}

bool LookupNumber(GVariant* properties, const char* name, guint32* out) {
    VariantPtr v(Gio().g_variant_lookup_value(properties, name, G_VARIANT_TYPE_UINT32));
    if (!v) return false;
    *out = Gio().g_variant_get_uint32(v.get());
    return true;
}

ConnectionPtr ConnectSystemBus() {
    const char* env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const char* address = env && *env ? env : "unix:path=/run/dbus/system_bus_socket";
    GError* error = nullptr;
    GDBusConnection* c = Gio().g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) Gio().g_error_free(error);
    return ConnectionPtr(c);
}

VariantPtr Call(GDBusConnection* bus, const char* path, const char* interface, const char* method, GVariant* args,
                const char* replyType, int timeoutMs) {
    GError* error = nullptr;
    GVariant* reply = Gio().g_dbus_connection_call_sync(bus, kService, path, interface, method, args,
                                                  reinterpret_cast<const GVariantType*>(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  timeoutMs, nullptr, &error);
    if (error) Gio().g_error_free(error);
    return VariantPtr(reply);
}

}  // namespace

ModemStatus ModemStatusFromObjects(std::string_view serialized, std::vector<std::string>* messages) {
    if (!gio::Library()) return {};
    ModemStatus status;
    VariantPtr reply = FromBytes(serialized, "(a{oa{sa{sv}}})");
    VariantPtr objects(Gio().g_variant_get_child_value(reply.get(), 0));
    // The modems in path order, so that the same one answers every time.
    std::map<std::string, VariantPtr> modems;
    GVariantIter iter;
    Gio().g_variant_iter_init(&iter, objects.get());
    const gchar* path = nullptr;
    GVariant* interfaces = nullptr;
    while (Gio().g_variant_iter_next(&iter, "{&o@a{sa{sv}}}", &path, &interfaces)) {
        VariantPtr held(interfaces);
        VariantPtr modem(Gio().g_variant_lookup_value(interfaces, kModem, G_VARIANT_TYPE_VARDICT));
        if (modem) modems.emplace(path, std::move(held));
    }
    if (modems.empty()) return status;
    GVariant* first = modems.begin()->second.get();
    status.present = true;
    if (VariantPtr gpp{Gio().g_variant_lookup_value(first, kModem3gpp, G_VARIANT_TYPE_VARDICT)}) {
        status.carrier = LookupText(gpp.get(), "OperatorName");
        guint32 state = 0;
        if (LookupNumber(gpp.get(), "RegistrationState", &state)) status.registration = RegistrationWord(state);
    }
    if (VariantPtr messaging{Gio().g_variant_lookup_value(first, kMessaging, G_VARIANT_TYPE_VARDICT)}) {
        if (VariantPtr list{Gio().g_variant_lookup_value(messaging.get(), "Messages", G_VARIANT_TYPE_OBJECT_PATH_ARRAY)}) {
            const size_t n = std::min(Gio().g_variant_n_children(list.get()), kMaxAskedMessages);
            for (size_t i = 0; i < n && messages; ++i) {
                VariantPtr item(Gio().g_variant_get_child_value(list.get(), i));
                messages->push_back(Gio().g_variant_get_string(item.get(), nullptr));
            }
        }
    }
    return status;
}

bool IsReceivedMessage(std::string_view serializedProperties) {
    if (!gio::Library()) return false;
    VariantPtr properties = FromBytes(serializedProperties, "a{sv}");
    guint32 state = 0, pdu = 0;
    if (!LookupNumber(properties.get(), "State", &state) || state != kSmsReceived) return false;
    // A message of ours waiting to be sent, or a delivery report, is not one received.
    return !LookupNumber(properties.get(), "PduType", &pdu) || (pdu != kPduSubmit && pdu != kPduStatusReport);
}

ModemStatus ReadModemStatus(int timeoutMs) {
    if (!gio::Library()) return {};
    ConnectionPtr bus = ConnectSystemBus();
    if (!bus) return {};
    ModemStatus status;
    VariantPtr objects = Call(bus.get(), kRoot, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
                              "(a{oa{sa{sv}}})", timeoutMs);
    if (objects) {
        std::vector<std::string> messages;
        status = ModemStatusFromObjects(Serialize(objects.get()), &messages);
        for (const std::string& message : messages) {
            VariantPtr reply = Call(bus.get(), message.c_str(), "org.freedesktop.DBus.Properties", "GetAll",
                                    Gio().g_variant_new("(s)", kSms), "(a{sv})", timeoutMs);
            if (!reply) continue;
            VariantPtr properties(Gio().g_variant_get_child_value(reply.get(), 0));
            if (IsReceivedMessage(Serialize(properties.get()))) ++status.receivedSms;
        }
    }
    Gio().g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    return status;
}

}  // namespace hs
