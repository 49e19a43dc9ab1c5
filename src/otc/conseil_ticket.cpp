#include "otc/conseil_ticket.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/files.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "core/values.h"

namespace velmora::otc {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

bool ticked(const std::vector<json>& codes, const json& code)
{
    for (const json& c : codes) {
        if (c == code) {
            return true;
        }
    }
    return false;
}

std::filesystem::path resolved(const std::filesystem::path& chemin)
{
    return chemin.empty() ? _chemin_options() : chemin;
}

// A price as a number: a JSON number (not a boolean) or a text holding a decimal number with a point.
std::optional<double> price_value(const json& prix)
{
    if (prix.is_number() || prix.is_string()) {
        return core::to_float(prix);
    }
    return std::nullopt;
}

} // namespace

const json& bloc_liste(const json& ticket, const char* key)
{
    static const json empty = json::array();
    if (!ticket.is_object()) {
        return empty;
    }
    const auto found = ticket.find(key);
    return found != ticket.end() && found->is_array() ? *found : empty;
}

std::shared_ptr<spdlog::logger> conseil_ticket_log()
{
    return core::logger(CONSEIL_TICKET_LOGGER);
}

TicketOptions options_depuis(const json& options)
{
    const auto on = [&options](const char* key) {
        return options.is_object() && core::truthy(core::member_or_null(options, key));
    };
    return {.conseils = on("conseils"), .phrases = on("phrases"), .prix = on("prix")};
}

ordered_json options_json(const TicketOptions& options)
{
    ordered_json out = ordered_json::object();
    out["conseils"] = options.conseils;
    out["phrases"] = options.phrases;
    out["prix"] = options.prix;
    return out;
}

std::filesystem::path _chemin_options(const platform::FolderInputs& inputs)
{
    return platform::data_dir(inputs) / "config" / core::path_from_utf8(OPTIONS_FILE_NAME);
}

std::filesystem::path _chemin_options()
{
    return platform::data_dir() / "config" / core::path_from_utf8(OPTIONS_FILE_NAME);
}

TicketOptions charger_options(const std::filesystem::path& chemin)
{
    TicketOptions options = OPTIONS_DEFAUT;
    const std::optional<std::string> bytes = core::read_file_bytes(resolved(chemin));
    // Read as plain UTF-8, unlike the program's other JSON files: a file that begins with a byte-order mark is
    // not this program's writing and gives the defaults.
    if (!bytes || bytes->starts_with("\xEF\xBB\xBF")) {
        return options;
    }
    const json parsed = core::parse_json(*bytes);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return options;
    }
    const auto take = [&parsed](const char* key, bool& target) {
        const auto found = parsed.find(key);
        if (found != parsed.end() && found->is_boolean()) {
            target = found->get<bool>();
        }
    };
    take("conseils", options.conseils);
    take("phrases", options.phrases);
    take("prix", options.prix);
    return options;
}

void sauver_options(const TicketOptions& options, const std::filesystem::path& chemin)
{
    const std::filesystem::path path = resolved(chemin);
    // In <data>/config, held from the data folder.
    if (!core::write_text_file(core::file_below(path, 1), core::dump_json(options_json(options)))) {
        conseil_ticket_log()->debug("[CONSEIL-TICKET] options non enregistrées : écriture impossible de {}",
                                    core::utf8_of_path(path));
    }
}

bool imprimable(const json& ticket)
{
    return !bloc_liste(ticket, "conseils").empty() || !bloc_liste(ticket, "produits").empty()
        || !bloc_liste(ticket, "mentions").empty();
}

std::string format_prix(const json& prix)
{
    const std::optional<double> value = price_value(prix);
    if (!value || !std::isfinite(*value) || *value <= 0.0) {
        return {};
    }
    // Two decimals of the exact binary value rounded half to even, whatever the locale.
    std::array<char, 64> buffer{};
    const auto written
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value, std::chars_format::fixed, 2);
    if (written.ec != std::errc{}) {
        return {};
    }
    std::string text(buffer.data(), written.ptr);
    for (char& c : text) {
        if (c == '.') {
            c = ',';
        }
    }
    return text + " \u20ac";
}

ticket_printer::Ticket construire_ticket(const json& ticket, const TicketOptions& options,
                                         const std::optional<std::vector<json>>& codes_choisis,
                                         const json& branding)
{
    const std::vector<json> codes = codes_choisis.value_or(std::vector<json>{});
    ticket_printer::Ticket out;
    out.branding = branding.is_object() ? branding : json::object();

    if (options.conseils) {
        for (const json& conseil : bloc_liste(ticket, "conseils")) {
            if (core::truthy(conseil)) {
                out.conseils_gratuit.push_back(json{{"texte", conseil}});
            }
        }
    }

    for (const json& produit : bloc_liste(ticket, "produits")) {
        if (!produit.is_object() || !ticked(codes, core::member_or_null(produit, "code"))) {
            continue;
        }
        const std::string nom = core::py_text_if_truthy(produit, "nom");
        if (nom.empty()) {
            continue;
        }
        json line = json::object();
        line["produit_nom"] = nom;
        line["phrase"] = options.phrases ? core::py_text_unless_none(produit, "phrase") : std::string();
        line["produit_prix"] = options.prix ? format_prix(core::member_or_null(produit, "prix_ttc")) : std::string();
        const std::string posologie = core::py_text_if_truthy(produit, "posologie");
        if (options.phrases && !posologie.empty()) {
            line["produit_posologie"] = posologie;
        }
        const std::string origine = core::py_text_if_truthy(produit, "origine");
        if (!origine.empty()) {
            line["ticket_origine"] = origine;
        }
        out.conseils_payant.push_back(std::move(line));
    }

    for (const json& mention : bloc_liste(ticket, "mentions")) {
        std::string text = core::py_text_if_truthy(mention);
        if (!text.empty()) {
            out.mentions.push_back(std::move(text));
        }
    }
    return out;
}

ordered_json resume_impression(const TicketOptions& options, const std::optional<std::vector<json>>& codes_choisis)
{
    ordered_json produits = ordered_json::array();
    for (const json& code : codes_choisis.value_or(std::vector<json>{})) {
        produits.push_back(ordered_json::parse(code.dump()));
    }
    ordered_json out = ordered_json::object();
    out["produits"] = std::move(produits);
    out["options"] = options_json(options);
    return out;
}

std::string _html(const json& texte)
{
    const std::string text = core::py_text_if_truthy(texte);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace velmora::otc
