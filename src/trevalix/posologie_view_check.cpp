#include "trevalix/posologie_view_check.h"

#include <stdexcept>
#include <string>

#include "core/values.h"

namespace velmora::trevalix {

namespace {

void check_records(const nlohmann::json& vue, const char* field)
{
    const auto found = vue.find(field);
    if (found == vue.end() || !core::truthy(*found)) {
        return;
    }
    if (!found->is_array()) {
        throw std::invalid_argument(std::string(field) + " n'est pas une liste");
    }
    for (std::size_t i = 0; i < found->size(); ++i) {
        if (!(*found)[i].is_object()) {
            throw std::invalid_argument(std::string(field) + " : l'entrée " + std::to_string(i) +
                                        " n'est pas un enregistrement");
        }
    }
}

} // namespace

void check_posologie_view(const nlohmann::json& vue)
{
    if (vue.is_null()) {
        return;
    }
    if (!vue.is_object()) {
        throw std::invalid_argument("la vue de la vente n'est pas un enregistrement");
    }
    check_records(vue, "lignes");
    check_records(vue, "boites");
}

} // namespace velmora::trevalix
