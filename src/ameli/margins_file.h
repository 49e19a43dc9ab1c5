#pragma once

// decalages.json: per form, the left margins of the text fields whose box starts under their printed label.
// UTF-8 JSON without a byte-order mark, read once at the first lookup and kept for the run; a missing, broken or
// BOM-prefixed file counts as empty, silently.

#include <filesystem>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "ameli/ameli_types.h"

namespace velmora::ameli {

class MarginsFile {
public:
    explicit MarginsFile(std::filesystem::path file);
    MarginsFile(const MarginsFile&) = delete;
    MarginsFile& operator=(const MarginsFile&) = delete;

    // The margins of one form, an empty object when it has none. Throws std::runtime_error when the file's top
    // level (or the form's entry) is not an object.
    Margins for_form(const FormId& fiche) const;

private:
    const nlohmann::json& content() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable std::optional<nlohmann::json> cache_;
};

// The content of a strict UTF-8 JSON file: nothing when it is missing, begins with a byte-order mark or is not
// JSON; `error` then tells why.
std::optional<nlohmann::ordered_json> read_strict_json(const std::filesystem::path& file, std::string* error);

} // namespace velmora::ameli
