// The kit's own types, which no function of the platform library takes: the
// contract's interfaces and records. Built from the installed headers with
// full debug information into a small library whose one function names
// them all, so that the ABI tools see their layouts and their virtual
// functions' places (scripts/abi_check.sh).
#include "host/home_screen.h"
#include "host/interface_version.h"
#include "platform/com/com.h"

extern "C" __attribute__((visibility("default"))) void HomeScreenContractTypes(
    IHomeScreenPlugin*, IHomeScreenSite*, PluginEvent*, IHomeScreenLayoutFindings*, IHomeScreenLayoutHeights*,
    IHomeScreenLayoutCheck*, HomeScreenBandPlace*, IHomeScreenFirstData*, IHomeScreenBandFields*, IHomeScreenFieldSink*,
    IPersistStream*, IStream*, IClassFactory*) {}
