// A host's end of a layout check for tests: every finding with the name of
// the node it was reported at.
#pragma once

#include <string>
#include <vector>

#include "host/home_screen.h"
#include "platform/base/wide_string.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/xml_dom.h"

namespace hs_test {

class RecordedFindings final : public hs::ComObject<RecordedFindings, IHomeScreenLayoutFindings> {
public:
    struct Finding {
        std::string node;  // the node's name: an element's or an attribute's
        std::string text;
    };

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return hs::FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IHomeScreenLayoutFindings, this}});
    }
    HRESULT Report(IXMLDOMNode* where, LPCWSTR text) override {
        hs::BstrPtr name;
        if (where) where->get_nodeName(name.Out());
        all.push_back({hs::ToUtf8(name.Get() ? name.Get() : u""), hs::ToUtf8(text ? text : u"")});
        return S_OK;
    }
    // The findings whose text begins so.
    std::vector<Finding> Starting(const std::string& start) const {
        std::vector<Finding> found;
        for (const Finding& f : all)
            if (f.text.rfind(start, 0) == 0) found.push_back(f);
        return found;
    }

    std::vector<Finding> all;

private:
    friend class hs::ComObject<RecordedFindings, IHomeScreenLayoutFindings>;
    ~RecordedFindings() = default;
};

}  // namespace hs_test
