#pragma once

// Small helpers shared by the files of the screen tracker: the text of a field of a read, trimming as the
// screen texts need it, and amounts in cents. Internal to the tracker's files.

#include <optional>
#include <string>
#include <string_view>

#include "core/values.h"
#include "rarazuvuv/lecture_ecran_wp.h"

namespace velmora::rarazuvuv::detail {

// The text of a control in a read, or nothing when the control is missing.
inline std::optional<std::string_view> champ(const ScreenFields& v, int id)
{
    const auto it = v.find(id);
    if (it == v.end()) {
        return std::nullopt;
    }
    return std::string_view(it->second);
}

// The text without the Unicode white space around it ("" for nothing).
std::string sans_blancs(std::optional<std::string_view> texte);

// An amount in euros rounded to cents, halves to even.
inline double au_centime(double euros)
{
    return core::round_half_even(euros, 2);
}

} // namespace velmora::rarazuvuv::detail
