#pragma once

// The scale function that the interview widgets size themselves with: a pixel size in, the scaled whole pixel
// size out. The host hands its own; without one, `_ident` stands in.

#include <functional>

namespace velmora::entretien {

using Scale = std::function<int(double)>;

namespace detail {

// The size as a whole number, a fractional size truncated; no scaling.
int _ident(double size);

// `scale` when it is set, else `_ident`.
Scale scale_or_ident(Scale scale);

} // namespace detail

} // namespace velmora::entretien
