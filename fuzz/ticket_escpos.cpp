// The counter ticket's whole ESC/POS stream from served texts and links: the settings block (the branding, its
// eligibility phrases, the check-up link and switch), the MoovCare settings, the advice records and the
// eligibilities, read by the check-up QR settings and the MoovCare glue, assembled by the counter's ticket and
// rendered for an 80 mm or narrower paper. Properties:
// - rendering either gives the whole stream or throws RenderError, and throws only for a paid product that is
//   no record, a phrase that is no text, or a link no QR symbol holds;
// - the stream, read as the printer reads it, starts with the initialisation and code page 850 and ends with the
//   feed and the cut; each ESC or GS starts one of the ticket's own commands, and every other byte is printable
//   or a line feed: no served text becomes a command;
// - each QR symbol stores one link of the ticket whole, never more than a symbol holds.
// The first byte sets the columns; the third says whether the settings answer was stored, whether the patient's
// age falls in a check-up band and which link is the long one: the check-up link or the MoovCare link is the
// link head then the link piece, repeated five to eighty thousand times when the second byte is 0xF0 or above,
// so that short inputs reach links longer than the store command's two length bytes count. Then come
// NUL-separated fields: the settings block, the link head, the link piece, the MoovCare block, the free advice,
// the paid advice and the eligibilities (JSON lists).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QDateTime>

#include "core/clock.h"
#include "core/json_read.h"
#include "core/values.h"
#include "counter/bridges/moovcare_glue.h"
#include "counter/model/checkup_qr.h"
#include "counter/process/app_log.h"
#include "counter/ticket/counter_ticket.h"
#include "escpos_reading.h"
#include "fuzz_support.h"
#include "settings/config_util.h"
#include "ticket_printer/escpos.h"

namespace {

namespace counter = velmora::counter;
namespace tp = velmora::ticket_printer;
using velmora::fuzz::check;

const velmora::fuzz::ScratchFolder scratch("ticket_escpos");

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

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    silence_the_log();
    const velmora::fuzz::TextInput text_input(given, given_size);
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    const int cols = tp::escpos::cols_for_width(24.0 + input.byte() % 120);
    const std::uint8_t length_byte = input.byte();
    const std::size_t times = length_byte >= 0xF0 ? static_cast<std::size_t>(length_byte - 0xEF) * 5000 : 1;
    const std::uint8_t choices = input.byte();
    const bool settings_stored = (choices & 1U) != 0;
    const bool age_in_range = (choices & 2U) != 0;
    const bool long_moovcare_link = (choices & 4U) != 0;
    nlohmann::ordered_json settings_block = velmora::core::parse_ordered_json(input.field());
    const std::string link_head(input.field());
    const std::string link = link_head + velmora::fuzz::repeated(input.field(), times, 200000);
    nlohmann::json moovcare_block = velmora::core::parse_json(input.field());
    const std::vector<nlohmann::json> free_advice = items_of(input.field());
    const std::vector<nlohmann::json> paid_advice = items_of(input.field());
    const std::vector<nlohmann::json> eligibilities = items_of(input.rest());
    if (!settings_block.is_object()) {
        settings_block = nlohmann::ordered_json::object();
    }
    if (!moovcare_block.is_object()) {
        moovcare_block = nlohmann::json::object();
    }
    if (!link.empty()) {
        if (long_moovcare_link) {
            moovcare_block["url"] = link;
        } else {
            settings_block["ticket_qr_code_url"] = link;
        }
    }

    // The check-up QR settings as the settings answer leaves them, in a settings file of this run.
    const std::filesystem::path folder = scratch.path() / "data";
    std::filesystem::remove_all(folder);
    const velmora::core::ManualClock clock;
    velmora::settings::ConfigStore store(folder / "config.json", [](const std::string&) {});
    counter::CheckupQr checkup(store, clock,
                               counter::CheckupQrOptions {
                                   .ticket_branding = [&] { return settings_block; },
                                   .operator_code = {},
                                   .counter_number = [] { return nlohmann::json(3); },
                                   .random_bytes = [](qsizetype count) { return QByteArray(count, 'r'); },
                               });
    if (settings_stored) {
        checkup.noter_poll_reussi(settings_block);
    }
    counter::MoovCareGlue moovcare(counter::MoovCareGlueOptions {
        .start_detached = [](std::string, std::function<void()>) {},
    });
    moovcare.apply_settings(moovcare_block);

    counter::CounterTicketSources sources;
    sources.url_qr_du_jour = [&] { return checkup.url_qr_du_jour(); };
    sources.etat_qr_bilan = [&] { return checkup.etat_qr_bilan(); };
    sources.age_dernier_poll_jours = [&] { return checkup.age_dernier_poll_jours(); };
    sources.url_qr_ticket = [&](const std::string& url) { return checkup.url_qr_ticket(url); };
    sources.bilan_prevention_eligible_age
        = [&]() -> std::optional<long long> { return age_in_range ? std::optional<long long>(45) : std::nullopt; };
    sources.ticket_branding = [&] { return nlohmann::json(settings_block); };
    sources.qr_moovcare = [&](const std::vector<nlohmann::json>& lines) { return moovcare.qr_moovcare(lines); };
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
        check(std::find(links.begin(), links.end(), data) != links.end(), "a QR symbol stores one link whole");
    }
    check(reading.qr_data.size() <= links.size(), "no QR symbol but the ticket's links");

    return 0;
}
