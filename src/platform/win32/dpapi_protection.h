#pragma once

// Machine-scope protection by DPAPI itself: CryptProtectData with CRYPTPROTECT_LOCAL_MACHINE, no entropy and no
// prompt. The blob is DPAPI's own; the secret store writes it in its "dpapi:" text form.

#include <string>
#include <string_view>

#include "platform/machine_protect.h"

namespace velmora::platform::win32 {

class DpapiProtection final : public MachineProtection {
public:
    std::string protect(std::string_view data, std::string_view description) const override;
    std::string unprotect(std::string_view blob) const override;
    std::string_view name() const override { return "DPAPI"; }
};

} // namespace velmora::platform::win32
