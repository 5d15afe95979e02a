// The clock band's check of its layout: the `plugin` element and what the
// clock reads of `default`, each name looked up in the settings reader's own
// tables and each colour read as the clock reads it.
#pragma once

#include "host/home_screen.h"

void CheckClockBand(IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement, const HomeScreenBandPlace& place,
                    IHomeScreenLayoutFindings* findings);
