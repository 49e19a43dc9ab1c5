#include "ui/cards/eligibility_palettes.h"

#include <set>

#include <QString>

#include "core/values.h"
#include "counter/process/category_presentation.h"

namespace velmora::ui {
namespace {

int hex_pair(std::string_view hex_color, std::size_t at)
{
    if (hex_color.size() < at + 2) {
        return 0;
    }
    bool ok = false;
    const int value = QString::fromLatin1(hex_color.data() + at, 2).toInt(&ok, 16);
    return ok ? value : 0;
}

} // namespace

std::optional<EligPalette> palette_for(std::string_view tone)
{
    for (const auto& [key, palette] : PALETTES) {
        if (key == tone) {
            return palette;
        }
    }
    return std::nullopt;
}

std::string card_tone(const nlohmann::json& item)
{
    const std::string tone
        = QString::fromStdString(core::py_text_unless_none(item, "tone")).trimmed().toLower().toStdString();
    if (palette_for(tone)) {
        return tone;
    }
    return counter::elig_tone(core::py_text_unless_none(item, "category"));
}

EligPalette frame_palette(const std::vector<nlohmann::json>& items)
{
    std::set<std::string> tones;
    for (const auto& item : items) {
        tones.insert(card_tone(item));
    }
    if (tones.size() == 1) {
        return palette_for(*tones.begin()).value_or(AMBER);
    }
    return AMBER;
}

std::string rgba(std::string_view hex_color, double alpha)
{
    return "rgba(" + std::to_string(hex_pair(hex_color, 1)) + "," + std::to_string(hex_pair(hex_color, 3)) + "," +
           std::to_string(hex_pair(hex_color, 5)) + "," + core::py_float_text(alpha) + ")";
}

} // namespace velmora::ui
