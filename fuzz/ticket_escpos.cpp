// The counter ticket's whole ESC/POS stream from served texts and links: the branding and its eligibility
// phrases, the advice records, the eligibilities, the check-up link and the MoovCare link, assembled by the
// counter's ticket and rendered for an 80 mm or narrower paper. Properties:
// - rendering either gives the whole stream or throws RenderError, and throws only for a paid product that is
//   no record, a phrase that is no text, or a link no QR symbol holds;
// - the stream, read as the printer reads it, starts with the initialisation and code page 850 and ends with the
//   feed and the cut; each ESC or GS starts one of the ticket's own commands, and every other byte is printable
//   or a line feed: no served text becomes a command;
// - each QR symbol stores one served link whole, never more than a symbol holds.
// The first byte sets the columns; when the second is 0xF0 or above, the MoovCare link stands for itself
// repeated five to eighty thousand times, so that short inputs reach links longer than the store command's two
// length bytes count.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "core/json_read.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "counter/ticket/counter_ticket.h"
#include "escpos_reading.h"
#include "fuzz_support.h"
#include "ticket_printer/escpos.h"

namespace {

namespace counter = velmora::counter;
namespace tp = velmora::ticket_printer;
using velmora::fuzz::check;

std::vector<nlohmann::json> items_of(std::string_view text)
{
    const nlohmann::json value = velmora::core::parse_json(text);
    if (value.is_array()) {
        return {value.begin(), value.end()};
    }
    return {};
}

bool truthy_non_text(const nlohmann::json& value)
{
    return velmora::core::truthy(value) && !value.is_string();
}

// The cases where the renderer refuses the ticket.
bool may_refuse(const tp::Ticket& ticket)
{
    for (const nlohmann::json& product : ticket.conseils_payant) {
        if (!product.is_object() || truthy_non_text(velmora::core::member_or_null(product, "phrase"))) {
            return true;
        }
    }
    for (const tp::QrBlock& block : ticket.qr_blocks()) {
        if (block.url.size() > velmora::fuzz::QR_SYMBOL_MAX_BYTES) {
            return true;
        }
    }
    return false;
}

bool starts_with(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

bool ends_with(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void silence_the_log()
{
    static const bool silenced = [] {
        counter::app_log()->set_level(spdlog::level::off);
        return true;
    }();
    (void)silenced;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* given, std::size_t given_size)
{
    silence_the_log();
    const velmora::fuzz::TextInput text_input(given, given_size);
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    const int cols = tp::escpos::cols_for_width(24.0 + input.byte() % 120);
    const std::uint8_t length_byte = input.byte();
    const std::size_t times = length_byte >= 0xF0 ? static_cast<std::size_t>(length_byte - 0xEF) * 5000 : 1;
    const std::uint8_t choices = input.byte();
    const counter::QrBilanState state = choices % 3 == 0   ? counter::QrBilanState::Ok
                                        : choices % 3 == 1 ? counter::QrBilanState::Perime
                                                           : counter::QrBilanState::Jamais;
    const bool age_in_range = (choices & 4U) != 0;
    const nlohmann::json branding = velmora::core::parse_json(input.field());
    const std::string checkup_link(input.field());
    const std::string moovcare_link = velmora::fuzz::repeated(input.field(), times, 200000);
    const std::vector<nlohmann::json> free_advice = items_of(input.field());
    const std::vector<nlohmann::json> paid_advice = items_of(input.field());
    const std::vector<nlohmann::json> eligibilities = items_of(input.rest());

    counter::CounterTicketSources sources;
    sources.url_qr_du_jour = [&] { return checkup_link; };
    sources.etat_qr_bilan = [&] { return state; };
    sources.bilan_prevention_eligible_age = [&]() -> std::optional<long long> {
        return age_in_range ? std::optional<long long>(45) : std::nullopt;
    };
    sources.ticket_branding = [&] { return branding; };
    sources.qr_moovcare = [&](const std::vector<nlohmann::json>&) -> std::optional<tp::QrBlock> {
        if (moovcare_link.empty()) {
            return std::nullopt;
        }
        return tp::QrBlock{.url = moovcare_link, .title = "MOOVCARE", .subtitle = {}, .message = {}};
    };
    const counter::CounterTicket counter_ticket(sources, nullptr);
    const tp::Ticket ticket = counter_ticket.build_ticket({
        .conseils_gratuit = free_advice,
        .conseils_payant = paid_advice,
        .eligibilities = eligibilities,
        .suppress_bilan_qr = false,
    });

    std::string stream;
    try {
        stream = tp::escpos::render(ticket, cols, QDateTime(QDate(2026, 3, 2), QTime(9, 30)));
    } catch (const tp::escpos::RenderError&) {
        check(may_refuse(ticket), "the ticket is refused only for a product, a phrase or a link it cannot print");
        return 0;
    }

    check(starts_with(stream, std::string(tp::escpos::INIT) + std::string(tp::escpos::CP850)),
          "the stream starts with the initialisation and code page 850");
    check(ends_with(stream, std::string(tp::escpos::FEED) + std::string(tp::escpos::CUT)),
          "the stream ends with the feed and the cut");
    const velmora::fuzz::PrinterReading reading = velmora::fuzz::read_as_printer(stream);
    check(reading.fault.empty(), reading.fault);

    std::vector<std::string> links;
    for (const tp::QrBlock& block : ticket.qr_blocks()) {
        if (!block.url.empty()) {
            links.push_back(block.url);
        }
    }
    for (const std::string& data : reading.qr_data) {
        check(data.size() <= velmora::fuzz::QR_SYMBOL_MAX_BYTES, "a QR symbol stores no more than it holds");
        check(std::find(links.begin(), links.end(), data) != links.end(), "a QR symbol stores one served link whole");
    }
    check(reading.qr_data.size() <= links.size(), "no QR symbol but the served links");

    return 0;
}
