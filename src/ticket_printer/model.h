#pragma once

// The neutral receipt ticket: what a ticket says, independent of how it is rendered (ESC/POS text or an
// image). Every printing feature fills a `Ticket`; the renderers read it through the accessors and the text
// functions below, so that all back-ends put the same words in the same order on paper. Advice items,
// eligibilities, branding and the eligibility phrases are loosely typed server records and stay JSON values.
// All functions here are pure and never fail on a missing, null or empty field.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::ticket_printer {

inline constexpr std::string_view LIBRARY_VERSION = "1.0.0";
inline constexpr std::string_view ELIGIBILITY_HEADER_DEFAULT = "A VOTRE ATTENTION";
inline constexpr std::string_view ELIGIBILITY_FOOTER_DEFAULT = "";
inline constexpr std::string_view FOOTER_MESSAGE_DEFAULT = "Merci de votre visite !";
inline constexpr std::string_view TEST_QR_URL = "https://example.org/velmora-test";

// One QR code block printed at the foot of a ticket. A block with an empty url and a non-empty message is
// still printed (it says that the QR code is unavailable).
struct QrBlock {
    std::string url;
    std::string title;
    std::string subtitle;
    std::string message;

    bool operator==(const QrBlock&) const = default;
};

// One printed line with its weight.
struct TicketLine {
    std::string text;
    bool bold = false;

    bool operator==(const TicketLine&) const = default;
};

// Free advice texts grouped by what they relate to; the group without origin has no heading.
struct AdviceGroup {
    std::optional<std::string> origin;
    std::vector<std::string> texts;

    bool operator==(const AdviceGroup&) const = default;
};

struct Ticket {
    // The pharmacy's ticket settings ("ticket_pharmacy_name", ...), read only through the accessors below.
    nlohmann::json branding = nlohmann::json::object();
    // Free advices: records with "texte", "medicament" or "pathologies", optional "ticket_origine";
    // in the older form a plain text.
    std::vector<nlohmann::json> conseils_gratuit;
    // Paid-product recommendations: "contexte", "produit_nom", "phrase", "produit_posologie", optional
    // "produit_prix" and "ticket_origine".
    std::vector<nlohmann::json> conseils_payant;
    // Eligibility records as the eligibility server sends them.
    std::vector<nlohmann::json> eligibilities;
    std::optional<QrBlock> qr;
    // Texts printed in bold after the products.
    std::vector<std::string> mentions;
    // QR blocks printed after `qr`; an absent entry is skipped.
    std::vector<std::optional<QrBlock>> qr_extra;

    // `qr` then `qr_extra`, without absent blocks and blocks whose url and message are both empty.
    std::vector<QrBlock> qr_blocks() const;
    std::string pharmacy_name() const;
    std::string pharmacy_address() const;
    std::string pharmacy_phone() const;
    std::string footer_message() const;
    std::string eligibility_header() const;
    std::string eligibility_footer() const;
    // "ticket_eligibility_texts" when it is an object, else an empty object.
    nlohmann::json eligibility_texts() const;
};

// The workstation's printing settings.
struct PrinterConfig {
    std::string name;
    std::string backend = "escpos";
    double scale = 1.0;
    double left_offset_mm = 0.0;
    bool enabled = true;

    bool operator==(const PrinterConfig&) const = default;

    // Builds the record from a settings object ("printer_name", "print_backend", "ticket_printer_scale",
    // "ticket_left_offset_mm", "ticket_printing_enabled"). Throws std::invalid_argument when a scale or
    // offset cannot be read as a number or the back-end is not a text.
    static PrinterConfig from_config(const nlohmann::json& cfg);
};

// "Conseil pour ..." context line of a free advice, or nothing.
std::optional<std::string> conseil_contexte(const nlohmann::json& c);
// The text of a free advice ("texte" of a record, the item itself in text form otherwise).
std::string conseil_texte(const nlohmann::json& c);
// What a free advice relates to, or nothing.
std::optional<std::string> conseil_origin(const nlohmann::json& c);
// Groups the advice texts: the group without origin first (when not empty), then one group per origin in the
// order of first occurrence.
std::vector<AdviceGroup> conseils_par_origine(const std::vector<nlohmann::json>& conseils);
// What a paid product relates to ("ticket_origine" trimmed), or nothing.
std::optional<std::string> conseil_payant_origin(const nlohmann::json& cp);
// Whether an eligibility concerns the person at the counter.
bool eligibility_is_self(const nlohmann::json& e);
// The pharmacy's phrase for this eligibility, "" when there is none.
std::string eligibility_patient_text(const nlohmann::json& e, const nlohmann::json& textes = nullptr);
// The printed line of one eligibility: at most one bold line.
std::vector<TicketLine> eligibility_lines(const nlohmann::json& e, const nlohmann::json& textes = nullptr);
// The ticket printed by the set-up dialogs' test prints.
Ticket make_test_ticket(const nlohmann::json& branding = nullptr, bool include_qr = false);

} // namespace velmora::ticket_printer
