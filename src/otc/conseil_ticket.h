#pragma once

// The customer ticket of an advice answer or of an OTC advice sheet: the block the main server prepares with
// it, the three content options the counter switches (remembered per workstation in a small JSON file), the
// `Ticket` built from them for the preview and the print, and the print summary sent back to the server
// (product codes and option values, never any text). Nothing here prints, draws or talks to a server; nothing
// here keeps state. Shared with the ZOZU edition: branding and the option file's path come in as arguments.
//
// The block (`ConseilTicketBlock`) is a JSON object whose keys are all optional:
//   conseils  list of advice texts, in printing order
//   produits  list of product maps: code (compared for equality only), nom, laboratoire, prix_ttc (a number,
//             or a text holding a decimal number with a point), phrase, optional posologie and origine
//   mentions  list of mandatory mentions, printed in bold whatever the options and the ticked products
// An absent block (null) counts as an empty one.
//
// Log lines go to the logger "velmora_conseil_ticket" with the tag "[CONSEIL-TICKET]".

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "platform/folders.h"
#include "ticket_printer/model.h"

namespace velmora::otc {

inline constexpr const char* CONSEIL_TICKET_LOGGER = "velmora_conseil_ticket";
inline constexpr const char* OPTIONS_FILE_NAME = "conseil_ticket.json";

std::shared_ptr<spdlog::logger> conseil_ticket_log();

// What goes on the ticket besides the ticked products and the mentions.
struct TicketOptions {
    bool conseils = true; // the block's advice
    bool phrases = true;  // each product's phrase, and its posology when it has one
    bool prix = false;    // each product's price

    bool operator==(const TicketOptions&) const = default;
};

inline constexpr TicketOptions OPTIONS_DEFAUT{};

// A content options map read loosely: each key counts when its value is truthy; a missing key is off.
TicketOptions options_depuis(const nlohmann::json& options);
// {"conseils", "phrases", "prix"} in that order.
nlohmann::ordered_json options_json(const TicketOptions& options);

// The option file: ProgramData's "Velmora" folder (as the platform layer resolves it), then "config" and
// "conseil_ticket.json". The path is not tested for existence.
std::filesystem::path _chemin_options(const platform::FolderInputs& inputs);
std::filesystem::path _chemin_options();

// The remembered options; the defaults when the file is missing, unreadable, not one JSON object, or begins
// with a byte-order mark. Only JSON booleans are taken. Never logs, never throws. An empty path means
// _chemin_options().
TicketOptions charger_options(const std::filesystem::path& chemin = {});

// Writes the three options on one line, `{"conseils": true, "phrases": true, "prix": false}`, without a final
// line break, through a ".tmp" file renamed over the target; creates the folder. A failure is one debug line
// and is never seen by the caller. An empty path means _chemin_options().
void sauver_options(const TicketOptions& options, const std::filesystem::path& chemin = {});

// The block's list under `key` ("conseils", "produits", "mentions"); an absent block or key, or a value that
// is not a list, gives an empty list.
const nlohmann::json& bloc_liste(const nlohmann::json& ticket, const char* key);

// Whether the block gives the customer anything: a non-empty conseils, produits or mentions list.
bool imprimable(const nlohmann::json& ticket);

// "12,50 €" for 12.5 or "12.5": two decimals of the exact value (ties to even), a decimal comma, no thousands
// separator, a blank and the euro sign. Empty for anything that is not a number (a boolean is none) or a text
// holding one with a point (blanks around it allowed), and for a price that is not finite or not above zero.
// The ticket, its dialog and the consultation's product blocks all write prices with it.
std::string format_prix(const nlohmann::json& prix);

// The ticket for the block under the options, keeping only the products whose code is ticked (nothing: none
// ticked) and that have a name; the branding copied (nothing: empty). Shares no value with its inputs.
ticket_printer::Ticket construire_ticket(const nlohmann::json& ticket, const TicketOptions& options,
                                         const std::optional<std::vector<nlohmann::json>>& codes_choisis,
                                         const nlohmann::json& branding = nullptr);

// {"produits": the ticked codes in their order, "options": {"conseils", "phrases", "prix"}}; never any text.
nlohmann::ordered_json resume_impression(const TicketOptions& options,
                                         const std::optional<std::vector<nlohmann::json>>& codes_choisis);

// The value's text made safe for Qt rich text: "&", "<" and ">" replaced by their entities, "&" first, quotes
// kept; a value that counts as false (null, "", 0, false, an empty list) gives the empty text, any other value is
// first written as text. Every rich-text label of the consultation and of the ticket splices only its output.
std::string _html(const nlohmann::json& texte);

} // namespace velmora::otc
