#pragma once

// The record a voucher panel hands to its PDF builder: each field key with the trimmed text of its input, and,
// on the flu voucher, whether the vaccine is injected at the pharmacy. A missing key and the empty text both
// mean no value.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::vouchers {

struct VoucherData {
    std::map<std::string, std::string, std::less<>> textes{};
    // Set when the panel shows the injection option.
    std::optional<bool> injection{};

    // The text of `cle`, empty when missing.
    std::string texte(std::string_view cle) const
    {
        const auto it = textes.find(cle);
        return it == textes.end() ? std::string() : it->second;
    }
};

} // namespace velmora::vouchers
