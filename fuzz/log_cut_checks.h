#pragma once

// The properties of a server's text after the one cut (core/text_cap.h), shared by the harnesses of server
// answers: on one line, within the cut's bytes, and the start of what the server sent.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/text_cap.h"
#include "fuzz_support.h"

namespace velmora::fuzz {

inline bool holds_a_control_character(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20U || byte == 0x7FU;
    });
}

// Checks that `logged` is `served` after the cut: one line, at most the cut's bytes (then its "… (N octets)"),
// and the start of `served` written on one line.
inline void check_cut(std::string_view logged, std::string_view served, std::string_view what)
{
    check(!holds_a_control_character(logged), what);
    constexpr std::string_view LONGEST_MARK = "\u2026 (18446744073709551615 octets)";
    check(logged.size() <= core::LOG_VALUE_MAX_BYTES + LONGEST_MARK.size(), what);
    const std::size_t mark = logged.rfind("\u2026 (");
    const bool cut = mark != std::string_view::npos && logged.ends_with(" octets)");
    const std::string_view kept = cut ? logged.substr(0, mark) : logged;
    const std::string whole = core::one_line(served);
    check(cut ? std::string_view(whole).starts_with(kept) : whole == kept, what);
}

} // namespace velmora::fuzz
