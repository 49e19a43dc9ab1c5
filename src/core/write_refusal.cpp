#include "core/write_refusal.h"

#include <string>

namespace velmora::core {

std::string_view write_refusal_text(WriteRefusal refusal) noexcept
{
    switch (refusal) {
    case WriteRefusal::stray_folder:
        return "lien, jonction ou fichier à la place d'un dossier";
    case WriteRefusal::outside_root:
        return "fichier hors de son dossier";
    case WriteRefusal::dot_part:
        return "chemin de fichier avec « . » ou « .. »";
    case WriteRefusal::not_one_name:
        return "nom de fichier invalide";
    case WriteRefusal::unsayable_name:
        return "nom de fichier illisible (caractères non valides)";
    case WriteRefusal::too_many_levels:
        return "plus de dossiers demandés que le chemin n'en compte";
    }
    return "écriture refusée";
}

namespace {

class WriteRefusalCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "velmora.write"; }

    std::string message(int value) const override
    {
        return std::string(write_refusal_text(static_cast<WriteRefusal>(value)));
    }

    std::error_condition default_error_condition(int value) const noexcept override
    {
        if (static_cast<WriteRefusal>(value) == WriteRefusal::stray_folder) {
            return std::errc::too_many_symbolic_link_levels;
        }
        return {value, *this};
    }
};

} // namespace

const std::error_category& write_refusal_category() noexcept
{
    static const WriteRefusalCategory category;
    return category;
}

std::error_code make_error_code(WriteRefusal refusal) noexcept
{
    return {static_cast<int>(refusal), write_refusal_category()};
}

} // namespace velmora::core
