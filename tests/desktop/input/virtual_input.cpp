// Input devices for a headless sway, which has none:
//   hs_virtual_input devices       makes a pointer and a keyboard, prints
//                                  "ready" and waits to be ended: meanwhile
//                                  the seat has both, so that `swaymsg seat -
//                                  cursor ...` reaches the surfaces under the
//                                  cursor as a mouse would, and clients hold
//                                  the seat's keyboard before keys come;
//   hs_virtual_input keys KEY...   makes a keyboard (the default XKB layout),
//                                  presses and releases each key (Up, Down,
//                                  Tab, Return, Escape, a) on the surface that
//                                  has the keyboard, and ends. (Keys of a
//                                  seat that had no keyboard before would
//                                  reach clients before they ask for it.)
//
// The protocols' interfaces are described here by hand, as wayland-scanner
// would write them from their XML (which is not installed here).
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

extern const wl_interface kVirtualPointer;
extern const wl_interface kVirtualKeyboard;

const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* kCreatePointerTypes[] = {&wl_seat_interface, &kVirtualPointer};
const wl_interface* kCreateKeyboardTypes[] = {&wl_seat_interface, &kVirtualKeyboard};

// The requests in each protocol's order: their opcodes are their places.
const wl_message kPointerManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreatePointerTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kPointerManager = {"zwlr_virtual_pointer_manager_v1", 1, 2, kPointerManagerRequests, 0, nullptr};

const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes},   {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes},   {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},       {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes}, {"axis_discrete", "uufi", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 9, kPointerRequests, 0, nullptr};

const wl_message kKeyboardManagerRequests[] = {
    {"create_virtual_keyboard", "on", kCreateKeyboardTypes},
};
const wl_interface kKeyboardManager = {"zwp_virtual_keyboard_manager_v1", 1, 1, kKeyboardManagerRequests, 0, nullptr};

enum KeyboardRequest : uint32_t { kKeymap = 0, kKey = 1 };
const wl_message kKeyboardRequests[] = {
    {"keymap", "uhu", kNoTypes},
    {"key", "uuu", kNoTypes},
    {"modifiers", "uuuu", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kVirtualKeyboard = {"zwp_virtual_keyboard_v1", 1, 4, kKeyboardRequests, 0, nullptr};

// The evdev codes of the keys the tests press.
struct KeyName {
    const char* name;
    uint32_t code;
};
constexpr KeyName kKeys[] = {{"Escape", 1}, {"Tab", 15}, {"Return", 28}, {"a", 30}, {"Up", 103}, {"Down", 108}};

struct Globals {
    wl_proxy* pointerManager = nullptr;
    wl_proxy* keyboardManager = nullptr;
    wl_proxy* seat = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    auto bind = [&](wl_proxy** slot, const wl_interface* kind) {
        if (std::strcmp(interface, kind->name) == 0 && !*slot)
            *slot = static_cast<wl_proxy*>(wl_registry_bind(registry, name, kind, 1));
    };
    bind(&globals->pointerManager, &kPointerManager);
    bind(&globals->keyboardManager, &kKeyboardManager);
    bind(&globals->seat, &wl_seat_interface);
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// The default layout's keymap in a file the compositor maps.
bool SendKeymap(wl_proxy* keyboard) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    bool sent = false;
    if (text) {
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size)) {
            wl_proxy_marshal(keyboard, kKeymap, uint32_t{XKB_KEYMAP_FORMAT_TEXT_V1}, fd, static_cast<uint32_t>(size));
            sent = true;
        }
        if (fd >= 0) close(fd);
        free(text);
    }
    if (keymap) xkb_keymap_unref(keymap);
    if (context) xkb_context_unref(context);
    return sent;
}

wl_proxy* MakeKeyboard(const Globals& globals) {
    if (!globals.keyboardManager) {
        std::fprintf(stderr, "virtual_input: the compositor offers no %s\n", kKeyboardManager.name);
        return nullptr;
    }
    wl_proxy* keyboard =
        wl_proxy_marshal_constructor(globals.keyboardManager, 0, &kVirtualKeyboard, globals.seat, nullptr);
    return keyboard && SendKeymap(keyboard) ? keyboard : nullptr;
}

int Devices(wl_display* display, const Globals& globals) {
    if (!globals.pointerManager) {
        std::fprintf(stderr, "virtual_input: the compositor offers no %s\n", kPointerManager.name);
        return 1;
    }
    wl_proxy* pointer =
        wl_proxy_marshal_constructor(globals.pointerManager, 0, &kVirtualPointer, globals.seat, nullptr);
    if (!pointer || !MakeKeyboard(globals) || wl_display_roundtrip(display) < 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}

int Keys(wl_display* display, const Globals& globals, int count, char** names) {
    wl_proxy* keyboard = MakeKeyboard(globals);
    if (!keyboard || wl_display_roundtrip(display) < 0) return 1;
    uint32_t time = 1;
    for (int i = 0; i < count; ++i) {
        const KeyName* key = nullptr;
        for (const KeyName& k : kKeys)
            if (std::strcmp(k.name, names[i]) == 0) key = &k;
        if (!key) {
            std::fprintf(stderr, "virtual_input: no key %s\n", names[i]);
            return 2;
        }
        wl_proxy_marshal(keyboard, kKey, time++, key->code, uint32_t{1});
        wl_proxy_marshal(keyboard, kKey, time++, key->code, uint32_t{0});
        // One at a time, as a hand types them.
        if (wl_display_roundtrip(display) < 0) return 1;
        usleep(50000);
    }
    return wl_display_roundtrip(display) < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "devices" && mode != "keys") {
        std::fprintf(stderr, "usage: hs_virtual_input devices | keys KEY...\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtual_input: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat) return 1;
    return mode == "devices" ? Devices(display, globals) : Keys(display, globals, argc - 2, argv + 2);
}
