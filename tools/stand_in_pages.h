#pragma once

// The pages of a marked stand-in form, laid out from its labels' measured widths: a label beside its field when
// it fits there, above it otherwise, never under it; a zone as high as its longest text needs; a field off the
// page without a label.

#include <filesystem>

#include "stand_in_fields.h"

namespace velmora::stand_ins {

void write_form(const Form& form, const std::filesystem::path& file);

} // namespace velmora::stand_ins
