#pragma once

// What the GUI hub asks of the four side controllers that the program attaches to it: the assistant chat and
// the advice chat (their screen-edge handles), the interview tab, and the prescription-scan feature. Each
// controller implements its interface; the hub holds them without owning them, on the GUI thread.

#include <string>

#include <nlohmann/json.hpp>

namespace velmora::ui {

// A screen-edge handle and its panel that can be hidden without being destroyed.
class EdgeHandleController {
public:
    virtual ~EdgeHandleController() = default;
    // Shows the handle on the right screen edge.
    virtual void start() = 0;
    // Hides the handle and the panel; start() shows them again.
    virtual void hide() = 0;
};

// The interview tab.
class InterviewTabController {
public:
    virtual ~InterviewTabController() = default;
    // Starts the tab (created and shown) when true; closes the chooser and the panels and hides the tab when
    // false.
    virtual void set_enabled(bool enabled) = 0;
    // Opens the point-of-care test panel of a kind ("angine", "cystite") for the OTC consultation; true when it
    // opened. A controller without such panels opens nothing.
    virtual bool ouvrir_trod(const std::string& outil)
    {
        static_cast<void>(outil);
        return false;
    }
};

// The prescription-scan feature.
class PrescriptionScanController {
public:
    virtual ~PrescriptionScanController() = default;
    // Applies the served flags (flag name -> boolean) while running; may throw.
    virtual void apply_flags(const nlohmann::json& flags) = 0;
    // Places the QR notice under the visible top-right notices.
    virtual void restack_qr() = 0;
};

} // namespace velmora::ui
