#pragma once

// The pages of the marked stand-ins: each form laid out from its labels' measured widths (a label beside its
// field when it fits there, above it otherwise, never under it; a zone as high as its longest text needs), and
// the two vaccination vouchers with their fields, frames and combs at the vouchers' coordinates.

#include <filesystem>

#include "stand_in_fields.h"

namespace velmora::stand_ins {

void write_form(const Form& form, const std::filesystem::path& file);
void write_bon_grippe(const std::filesystem::path& file);
void write_bon_vaccin(const std::filesystem::path& file);

} // namespace velmora::stand_ins
