#include "trevalix/posologie_events.h"

#include <algorithm>
#include <array>

#include <QString>

#include "core/values.h"

namespace velmora::trevalix {

namespace {

constexpr std::size_t MAX_KIND_CHARACTERS = 40;

bool holds_source(const std::vector<std::string>& sources, const char* source)
{
    return std::find(sources.begin(), sources.end(), source) != sources.end();
}

// The letters and digits of the text, in order, at most 40 of them.
std::string letters_and_digits(const std::string& text)
{
    QString kept;
    for (const QChar c : QString::fromStdString(text)) {
        if (c.isLetterOrNumber() && static_cast<std::size_t>(kept.size()) < MAX_KIND_CHARACTERS) {
            kept.append(c);
        }
    }
    return kept.toStdString();
}

} // namespace

std::string evenement_ouverture(const std::vector<std::string>& sources)
{
    if (holds_source(sources, "ordonnance")) {
        return "poso_onglet_ordo";
    }
    return holds_source(sources, "panier") ? "poso_onglet_panier" : "poso_onglet_vide";
}

std::vector<std::string> evenements_impression(bool ok, const nlohmann::json& detail)
{
    if (!ok) {
        std::vector<std::string> events{"print_failed"};
        const std::string kind = letters_and_digits(core::py_text_if_truthy(core::member_or_null(detail, "error")));
        if (!kind.empty()) {
            events.push_back("print_failed_" + kind);
        }
        return events;
    }
    static const std::array<const char*, 3> SOURCES = {"ordonnance", "panier", "manuel"};
    const std::string source = core::py_text_if_truthy(core::member_or_null(detail, "source"));
    const bool known = std::find(SOURCES.begin(), SOURCES.end(), source) != SOURCES.end();
    std::vector<std::string> events{"printed", "printed_" + (known ? source : std::string("manuel"))};
    events.emplace_back(core::truthy(core::member_or_null(detail, "edited")) ? "printed_modifie" : "printed_tel_quel");
    if (core::truthy(core::member_or_null(detail, "edited_poso"))) {
        events.emplace_back("printed_poso_modifiee");
    }
    if (core::truthy(core::member_or_null(detail, "truncated"))) {
        events.emplace_back("printed_tronque");
    }
    const nlohmann::json& tier = core::member_or_null(detail, "tier");
    if (core::truthy(tier) && core::to_float(tier).value_or(0.0) > 0.0) {
        events.emplace_back("printed_abrege");
    }
    const nlohmann::json& pages = core::member_or_null(detail, "pages");
    long long labels = 1;
    if (core::truthy(pages)) {
        labels = std::max(1LL, core::to_int(pages).value_or(1));
    }
    events.insert(events.end(), static_cast<std::size_t>(labels), "poso_etiquette");
    return events;
}

int noop_scale(double pixels)
{
    return static_cast<int>(core::round_half_even_int(pixels));
}

} // namespace velmora::trevalix
