#pragma once

// The services of the POSOLOGIE tab's controller over the prescription-scan controller's own parts: the identity
// and the sale it holds, and the label printer of this workstation as the host stores it.

#include <memory>

#include "trevalix/posologie_services.h"

namespace velmora::trevalix {

class TrevalixCore;

// Identity and lines from `core`; the host's settings writer, branding and tab position; the label services of
// label_layout_services. Each callable holds what it calls by shared ownership.
PosologieServices posologie_services(const std::shared_ptr<TrevalixCore>& core);

// Sets the label services on `services` over one `LabelPrintServices` built from the host's label side and held
// by every callable: settings, printers, label printers, capacity (per line and fixed), plan, printing and the
// test label. Sets nothing when the host gave no label device.
void label_layout_services(PosologieServices& services, const PosologieHost& host);

} // namespace velmora::trevalix
