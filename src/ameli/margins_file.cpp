#include "ameli/margins_file.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "core/files.h"
#include "core/json_read.h"

namespace velmora::ameli {

std::optional<nlohmann::ordered_json> read_strict_json(const std::filesystem::path& file, std::string* error)
{
    const std::optional<std::string> bytes = core::read_file_bytes(file);
    if (!bytes) {
        if (error != nullptr) {
            *error = "fichier absent ou illisible";
        }
        return std::nullopt;
    }
    if (bytes->starts_with("\xEF\xBB\xBF")) {
        if (error != nullptr) {
            *error = "marque d'ordre d'octets en tête";
        }
        return std::nullopt;
    }
    core::JsonReadError read_error;
    nlohmann::ordered_json value = core::parse_ordered_json(*bytes, &read_error);
    if (value.is_discarded()) {
        if (error != nullptr) {
            *error = core::json_error_text(read_error);
        }
        return std::nullopt;
    }
    return value;
}

MarginsFile::MarginsFile(std::filesystem::path file) : file_(std::move(file)) {}

const nlohmann::json& MarginsFile::content() const
{
    const std::lock_guard lock(mutex_);
    if (!cache_) {
        const std::optional<nlohmann::ordered_json> read = read_strict_json(file_, nullptr);
        cache_ = read ? nlohmann::json(*read) : nlohmann::json::object();
    }
    return *cache_;
}

Margins MarginsFile::for_form(const FormId& fiche) const
{
    const nlohmann::json& all = content();
    if (!all.is_object()) {
        throw std::runtime_error("decalages.json n'est pas un objet");
    }
    const auto it = all.find(fiche);
    if (it == all.end()) {
        return nlohmann::json::object();
    }
    if (!it->is_object()) {
        throw std::runtime_error("décalages de " + fiche + " : pas un objet");
    }
    return *it;
}

} // namespace velmora::ameli
