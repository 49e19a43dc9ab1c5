// The customer ticket's remembered options file, read from any bytes. Properties: reading never fails nor
// throws; the options written read back the same; the loose reading of an options map agrees with its JSON form.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/json_read.h"
#include "fuzz_support.h"
#include "otc/conseil_ticket.h"

namespace {

const velmora::fuzz::ScratchFolder scratch("otc_options");

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    namespace otc = velmora::otc;
    const std::filesystem::path file = scratch.path() / otc::OPTIONS_FILE_NAME;
    velmora::fuzz::write_bytes(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const otc::TicketOptions read = otc::charger_options(file);

    const std::filesystem::path written = scratch.path() / "sub" / otc::OPTIONS_FILE_NAME;
    otc::sauver_options(read, written);
    check(otc::charger_options(written) == read, "the options written read back the same");
    check(otc::options_depuis(nlohmann::json(otc::options_json(read))) == read, "an options map reads back the same");

    const nlohmann::json loose = velmora::core::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!loose.is_discarded()) {
        const otc::TicketOptions from_map = otc::options_depuis(loose);
        check(otc::options_depuis(nlohmann::json(otc::options_json(from_map))) == from_map,
              "a loosely read map reads back the same");
    }
    return 0;
}
