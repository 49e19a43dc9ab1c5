#pragma once

// The refusals of a write by the program itself, before the system is asked (core/file_under.h): what stands at a
// folder's name, a file outside its root, a path or a name that would reach another file than the one named. Each
// is an error of its own category, whose message() is the program's own French words, fit to be shown as they are.

#include <string_view>
#include <system_error>
#include <type_traits>

namespace velmora::core {

enum class WriteRefusal {
    // A link, a junction, another reparse point or a file at the name of a folder between the root and the file,
    // left as it is. Equivalent to std::errc::too_many_symbolic_link_levels, as the system tells a link met.
    stray_folder = 1,
    // The file does not lie below its root.
    outside_root,
    // A "." or ".." part below the root: the folders held would not be the folders the path leads through.
    dot_part,
    // A name that is not one name: empty, "." or "..", or holding a separator of either system ("/" or "\"), ":"
    // (a stream of another file on Windows) or a NUL character.
    not_one_name,
    // A name that cannot be said as it is: bytes (here) or UTF-16 units (on Windows) that are no text, which the
    // program's UTF-8 names would give as another name (U+FFFD in their place).
    unsayable_name,
    // More folders asked for as the program's own than the file's path holds.
    too_many_levels,
};

// The refusal's words, as the category's message() gives them.
std::string_view write_refusal_text(WriteRefusal refusal) noexcept;

const std::error_category& write_refusal_category() noexcept;

std::error_code make_error_code(WriteRefusal refusal) noexcept;

} // namespace velmora::core

template <> struct std::is_error_code_enum<velmora::core::WriteRefusal> : std::true_type { };
