#pragma once

// The two vaccination vouchers' stand-ins: the flu voucher's AcroForm fields and frames, the other-vaccines
// voucher's combs, lines and frames, at the vouchers' coordinates, each label measured to end before what it
// names.

#include <filesystem>

namespace velmora::stand_ins {

void write_bon_grippe(const std::filesystem::path& file);
void write_bon_vaccin(const std::filesystem::path& file);

} // namespace velmora::stand_ins
