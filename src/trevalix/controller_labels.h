#pragma once

// The services of the POSOLOGIE tab's controller over the prescription-scan controller's own parts: the identity
// and the sale it holds, and the label printer of this workstation as the host stores it.

#include <memory>

#include "trevalix/posologie_services.h"

namespace velmora::trevalix {

class TrevalixCore;

// Identity and lines from `core`; settings, printers and label printers from the host's options; the label
// layout's services from label_layout_services. Each callable holds `core` by shared ownership.
PosologieServices posologie_services(const std::shared_ptr<TrevalixCore>& core);

// Sets the label layout's services (capacity per line and fixed, plan, print, test print) on `services`, bound to
// this workstation's settings. The label layout's geometry cache is not part of this package yet: until it is,
// none is set, so the tab counts characters without a plan and reports printing as unavailable.
void label_layout_services(PosologieServices& services, const PosologieHost& host);

} // namespace velmora::trevalix
