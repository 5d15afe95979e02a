// The tasks band's check of its layout: the `plugin` element, and once per
// layout the `scheme` and `default` elements it reads, each name looked up in
// the readers' own tables and each value read as they read it, so that what
// the check calls unknown is what the band leaves unread.
#pragma once

#include <memory>

#include "host/home_screen.h"

class TemplateCheck {
public:
    TemplateCheck();
    ~TemplateCheck();
    TemplateCheck(const TemplateCheck&) = delete;
    TemplateCheck& operator=(const TemplateCheck&) = delete;

    void CheckBand(IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement, const HomeScreenBandPlace& place,
                   IHomeScreenLayoutFindings* findings);

private:
    class Band;
    struct Layout;
    // What the first band learnt of the layout, for the bands after it.
    std::unique_ptr<Layout> m_layout;
};
