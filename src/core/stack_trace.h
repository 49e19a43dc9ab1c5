#pragma once

// The frames of the calling thread's stack, read and named where the program reports a crash. Which facility
// reads the stack on which system is decided here and nowhere else.

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::core {

// The calling thread's frames, outermost first and the caller of stack_frames last, less the `skip` innermost
// frames of that caller's own. Each is one line: "  at <function> (<file>:<line>)", without the parenthesis when
// the file is unknown, "  at 0x<address>" when even the function is. At most 128 frames; an empty list when the
// stack cannot be read. Never throws.
std::vector<std::string> stack_frames(std::size_t skip = 0);

} // namespace velmora::core
