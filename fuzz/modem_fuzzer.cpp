// ModemManager's replies: the bytes taken as the body of GetManagedObjects
// and as one message's properties, as the modem reader takes what the bus
// hands it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/modem/modem_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::Scratch();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> messages;
    hs::ModemStatusFromObjects(bytes, &messages);
    hs::IsReceivedMessage(bytes);
    return 0;
}
