#include "upower_watch.h"

#include <gio/gio.h>

#include <cmath>

namespace power {
namespace {

constexpr const char* kUPowerName = "org.freedesktop.UPower";
constexpr const char* kDisplayDevicePath = "/org/freedesktop/UPower/devices/DisplayDevice";
constexpr const char* kDeviceInterface = "org.freedesktop.UPower.Device";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// UPower's device kinds that are a battery of this machine (a line power
// supply, a mouse's battery or a phone are not).
constexpr guint32 kKindBattery = 2, kKindUps = 3;

// The display device's properties as UPower last gave them.
struct DeviceProperties {
    bool isPresent = false;
    guint32 kind = 0;
    guint32 state = 0;
    double percentage = 0;
    gint64 timeToEmpty = 0;
    gint64 timeToFull = 0;
};

// Values of another type than UPower documents are left as they were: what
// comes over the bus is not trusted to be what the interface says.
void ApplyProperty(const char* name, GVariant* value, DeviceProperties& device) {
    const auto is = [&](const char* known, const GVariantType* type) {
        return g_strcmp0(name, known) == 0 && g_variant_is_of_type(value, type);
    };
    if (is("IsPresent", G_VARIANT_TYPE_BOOLEAN))
        device.isPresent = g_variant_get_boolean(value);
    else if (is("Type", G_VARIANT_TYPE_UINT32))
        device.kind = g_variant_get_uint32(value);
    else if (is("State", G_VARIANT_TYPE_UINT32))
        device.state = g_variant_get_uint32(value);
    else if (is("Percentage", G_VARIANT_TYPE_DOUBLE))
        device.percentage = g_variant_get_double(value);
    else if (is("TimeToEmpty", G_VARIANT_TYPE_INT64))
        device.timeToEmpty = g_variant_get_int64(value);
    else if (is("TimeToFull", G_VARIANT_TYPE_INT64))
        device.timeToFull = g_variant_get_int64(value);
}

void ApplyProperties(GVariant* dictionary, DeviceProperties& device) {
    if (!dictionary || !g_variant_is_of_type(dictionary, G_VARIANT_TYPE_VARDICT)) return;
    GVariantIter iter;
    const char* name = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, dictionary);
    while (g_variant_iter_loop(&iter, "{&sv}", &name, &value)) ApplyProperty(name, value, device);
}

// Seconds to whole minutes, rounded; a day and more is as good as unknown
// (UPower's first estimates are wild).
long MinutesOf(gint64 seconds) {
    constexpr gint64 kLongest = 24 * 3600;
    if (seconds <= 0 || seconds >= kLongest) return 0;
    return static_cast<long>((seconds + 30) / 60);
}

PowerReading ReadingOf(const DeviceProperties& device) {
    PowerReading r;
    r.hasBattery = device.isPresent && (device.kind == kKindBattery || device.kind == kKindUps);
    if (!r.hasBattery) return r;
    r.state = StateFromUPower(device.state);
    const double p = std::isfinite(device.percentage) ? device.percentage : 0;
    r.percent = static_cast<int>(std::lround(p < 0 ? 0 : p > 100 ? 100 : p));
    if (r.state == BatteryState::Discharging) r.minutesLeft = MinutesOf(device.timeToEmpty);
    if (r.state == BatteryState::Charging) r.minutesLeft = MinutesOf(device.timeToFull);
    return r;
}

}  // namespace

// Everything of the watch that lives on its thread, made before the thread
// starts so that Stop can cancel it from the owner's.
struct UPowerWatch::Loop {
    Publish publish;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GCancellable* cancel = g_cancellable_new();
    GDBusConnection* connection = nullptr;
    guint nameWatch = 0;
    guint signalSubscription = 0;
    // Asynchronous calls whose answers are still to come to this context;
    // the thread ends only once all of them have come (cancelled or not).
    int pending = 0;
    bool published = false;
    DeviceProperties device;

    ~Loop() {
        g_object_unref(cancel);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    bool Cancelled() const { return g_cancellable_is_cancelled(cancel); }

    void Emit(const PowerReading& reading) {
        published = true;
        publish(reading);
    }

    void Run();
    void Connect();
    void ReadDevice();
    void EndBusUse();

    static gboolean QuitOnCancel(GCancellable*, gpointer self);
    static gboolean OnConnectTimeout(gpointer self);
    static void OnConnected(GObject*, GAsyncResult* result, gpointer self);
    static void OnAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void OnVanished(GDBusConnection*, const gchar*, gpointer self);
    static void OnDeviceProperties(GObject* source, GAsyncResult* result, gpointer self);
    static void OnPropertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant* parameters, gpointer self);
};

gboolean UPowerWatch::Loop::QuitOnCancel(GCancellable*, gpointer self) {
    g_main_loop_quit(static_cast<Loop*>(self)->loop);
    return G_SOURCE_REMOVE;
}

gboolean UPowerWatch::Loop::OnConnectTimeout(gpointer self) {
    Loop* l = static_cast<Loop*>(self);
    // A bus that does not let us in shows as no battery; a late welcome
    // still brings the reading.
    if (!l->published && !l->Cancelled()) l->Emit(PowerReading{});
    return G_SOURCE_REMOVE;
}

void UPowerWatch::Loop::Connect() {
    GError* error = nullptr;
    // The system bus's address, never the process's shared connection: that
    // one ends the process when the bus goes away.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, cancel, &error);
    if (!address) {
        g_clear_error(&error);
        Emit(PowerReading{});
        return;
    }
    ++pending;
    g_dbus_connection_new_for_address(address,
                                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, cancel, OnConnected, this);
    g_free(address);
    GSource* timeout = g_timeout_source_new(kBusConnectTimeoutMs);
    g_source_set_callback(timeout, OnConnectTimeout, this, nullptr);
    g_source_attach(timeout, context);
    g_source_unref(timeout);
}

void UPowerWatch::Loop::OnConnected(GObject*, GAsyncResult* result, gpointer self) {
    Loop* l = static_cast<Loop*>(self);
    --l->pending;
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (!connection) {
        g_clear_error(&error);
        if (!l->Cancelled()) l->Emit(PowerReading{});
        return;
    }
    l->connection = connection;
    if (l->Cancelled()) return;
    // Changes of the display device come as PropertiesChanged; whether
    // UPower runs at all, and when it starts or ends, as the name's owner.
    l->signalSubscription = g_dbus_connection_signal_subscribe(
        connection, kUPowerName, kPropertiesInterface, "PropertiesChanged", kDisplayDevicePath, kDeviceInterface,
        G_DBUS_SIGNAL_FLAGS_NONE, OnPropertiesChanged, l, nullptr);
    l->nameWatch = g_bus_watch_name_on_connection(connection, kUPowerName, G_BUS_NAME_WATCHER_FLAGS_NONE, OnAppeared,
                                                  OnVanished, l, nullptr);
}

void UPowerWatch::Loop::OnAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    static_cast<Loop*>(self)->ReadDevice();
}

void UPowerWatch::Loop::OnVanished(GDBusConnection*, const gchar*, gpointer self) {
    Loop* l = static_cast<Loop*>(self);
    l->device = DeviceProperties{};
    if (!l->Cancelled()) l->Emit(PowerReading{});
}

void UPowerWatch::Loop::ReadDevice() {
    if (!connection || Cancelled()) return;
    ++pending;
    g_dbus_connection_call(connection, kUPowerName, kDisplayDevicePath, kPropertiesInterface, "GetAll",
                           g_variant_new("(s)", kDeviceInterface), G_VARIANT_TYPE("(a{sv})"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusCallTimeoutMs, cancel, OnDeviceProperties, this);
}

void UPowerWatch::Loop::OnDeviceProperties(GObject* source, GAsyncResult* result, gpointer self) {
    Loop* l = static_cast<Loop*>(self);
    --l->pending;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (l->Cancelled()) {
        g_clear_error(&error);
        if (reply) g_variant_unref(reply);
        return;
    }
    // An UPower that cannot say shows as no battery.
    DeviceProperties device;
    if (reply) {
        GVariant* dictionary = g_variant_get_child_value(reply, 0);
        ApplyProperties(dictionary, device);
        g_variant_unref(dictionary);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    l->device = device;
    l->Emit(ReadingOf(device));
}

void UPowerWatch::Loop::OnPropertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                            GVariant* parameters, gpointer self) {
    Loop* l = static_cast<Loop*>(self);
    if (l->Cancelled() || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    GVariant* changed = g_variant_get_child_value(parameters, 1);
    GVariant* invalidated = g_variant_get_child_value(parameters, 2);
    ApplyProperties(changed, l->device);
    // Properties said to have changed without their values are read anew.
    if (g_variant_n_children(invalidated) > 0) {
        l->ReadDevice();
    } else {
        l->Emit(ReadingOf(l->device));
    }
    g_variant_unref(invalidated);
    g_variant_unref(changed);
}

void UPowerWatch::Loop::EndBusUse() {
    if (nameWatch) g_bus_unwatch_name(nameWatch);
    if (signalSubscription) g_dbus_connection_signal_unsubscribe(connection, signalSubscription);
    // The calls cancelled by Stop still answer to this context.
    while (pending > 0) g_main_context_iteration(context, TRUE);
    if (connection) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    // What the watch and the subscription leave to be freed in this context.
    while (g_main_context_iteration(context, FALSE)) {
    }
}

void UPowerWatch::Loop::Run() {
    g_main_context_push_thread_default(context);
    GSource* cancelled = g_cancellable_source_new(cancel);
    g_source_set_callback(cancelled, G_SOURCE_FUNC(QuitOnCancel), this, nullptr);
    g_source_attach(cancelled, context);
    Connect();
    // A cancel that came before the loop runs is seen by its source at once.
    g_main_loop_run(loop);
    g_source_destroy(cancelled);
    g_source_unref(cancelled);
    EndBusUse();
    g_main_context_pop_thread_default(context);
}

UPowerWatch::UPowerWatch() = default;

UPowerWatch::~UPowerWatch() { Stop(); }

bool UPowerWatch::Start(Publish publish) {
    Stop();
    m_loop = std::make_unique<Loop>();
    m_loop->publish = std::move(publish);
    if (m_thread.Start(ThreadProc, m_loop.get())) return true;
    m_loop.reset();
    return false;
}

void UPowerWatch::Stop() {
    if (m_loop) g_cancellable_cancel(m_loop->cancel);
    m_thread.Stop();
    m_loop.reset();
}

DWORD UPowerWatch::ThreadProc(LPVOID self) {
    static_cast<Loop*>(self)->Run();
    return 0;
}

}  // namespace power
