#include "entretien/molecule_fiches.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include <QList>
#include <QString>

#include "core/json_read.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "entretien/entretien_log.h"
#include "platform/shared_file.h"

namespace velmora::entretien {

namespace {

bool is_existing_file(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::vector<MoleculeFiche> read_fiches(const std::filesystem::path& path)
{
    const std::optional<std::string> bytes = platform::read_shared_file(path, FICHES_MAX_BYTES + 1);
    if (!bytes) {
        throw std::runtime_error("fichier illisible");
    }
    if (bytes->size() > FICHES_MAX_BYTES) {
        throw std::runtime_error("fichier de plus de " + std::to_string(FICHES_MAX_BYTES) + " octets");
    }
    return parse_molecule_fiches(*bytes);
}

// The names of a sheet in lookup order: dci, brand, then each alias.
std::vector<std::string> names_of(const MoleculeFiche& fiche)
{
    std::vector<std::string> names{fiche_text(fiche, "dci"), fiche_text(fiche, "brand")};
    if (fiche.is_object()) {
        const auto aliases = fiche.find("aliases");
        if (aliases != fiche.end() && aliases->is_array()) {
            for (const auto& alias : *aliases) {
                names.push_back(alias.is_string() ? alias.get<std::string>() : std::string());
            }
        }
    }
    return names;
}

// The parts of a text split at "[+,;/&]| et ", the blank ones dropped.
std::vector<std::string> split_parts(std::string_view text)
{
    std::vector<std::string> parts;
    std::string current;
    const auto flush = [&] {
        if (!QString::fromStdString(current).trimmed().isEmpty()) {
            parts.push_back(current);
        }
        current.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' || c == ',' || c == ';' || c == '/' || c == '&') {
            flush();
        } else if (text.substr(i, 4) == " et ") {
            flush();
            i += 3;
        } else {
            current += c;
        }
    }
    flush();
    return parts;
}

} // namespace

std::vector<MoleculeFiche> parse_molecule_fiches(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        throw std::runtime_error("Unexpected UTF-8 BOM (decode using utf-8-sig)");
    }
    core::JsonReadError error;
    const nlohmann::json content = core::parse_json(bytes, &error);
    if (content.is_discarded()) {
        throw std::runtime_error(core::json_error_text(error));
    }
    if (!content.is_object()) {
        throw std::runtime_error("le contenu n'est pas un objet");
    }
    const auto it = content.find("fiches");
    if (it == content.end()) {
        return {};
    }
    if (!it->is_array()) {
        throw std::runtime_error("'fiches' n'est pas une liste");
    }
    return it->get<std::vector<MoleculeFiche>>();
}

std::string fiche_text(const MoleculeFiche& fiche, const char* member)
{
    if (!fiche.is_object()) {
        return {};
    }
    const auto it = fiche.find(member);
    return it != fiche.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string fiche_label(const MoleculeFiche& fiche)
{
    std::string brand = fiche_text(fiche, "brand");
    return brand.empty() ? fiche_text(fiche, "dci") : brand;
}

std::string _norm_mol(std::string_view s)
{
    const QString lower = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower();
    std::string out;
    for (const QChar c : lower) {
        if (c.unicode() >= u'a' && c.unicode() <= u'z') {
            out += static_cast<char>(c.unicode());
        }
    }
    return out;
}

MoleculeFiches::MoleculeFiches(MoleculeFichesSource source) : source_(std::move(source)) {}

std::optional<std::filesystem::path> MoleculeFiches::_fiches_path() const
{
    std::vector<std::filesystem::path> candidates;
    if (source_.unpack_dir) {
        candidates.push_back(*source_.unpack_dir / core::path_from_utf8(FICHES_FILENAME));
    }
    candidates.push_back(source_.program_dir / core::path_from_utf8(FICHES_FILENAME));
    candidates.push_back(source_.program_dir / ".." / core::path_from_utf8(FICHES_FILENAME));
    for (const auto& candidate : candidates) {
        if (is_existing_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

const std::vector<MoleculeFiche>& MoleculeFiches::_load_molecule_fiches() const
{
    if (cache_) {
        return *cache_;
    }
    cache_.emplace();
    const std::optional<std::filesystem::path> path = _fiches_path();
    if (!path) {
        log()->warn("[ENTRETIEN] {} introuvable — aucune fiche molécule anticancéreux (vérifier l'embarquement dans "
                    "le build)",
                    FICHES_FILENAME);
        return *cache_;
    }
    try {
        *cache_ = read_fiches(*path);
        log()->info("[ENTRETIEN] {} fiches molécule anticancéreux chargées", cache_->size());
    } catch (const std::exception& error) {
        // The path names a program folder, never a patient.
        log()->warn("[ENTRETIEN] fiches molécule illisibles ({}) : {}", core::utf8_of_path(*path),
                    core::capped_for_log(error.what()));
        cache_->clear();
    }
    return *cache_;
}

const MoleculeFiche* MoleculeFiches::anticancer_fiche_for(std::string_view text) const
{
    const std::string normalised = _norm_mol(text);
    if (normalised.empty()) {
        return nullptr;
    }
    const MoleculeFiche* best = nullptr;
    std::size_t best_length = 0;
    for (const MoleculeFiche& fiche : _load_molecule_fiches()) {
        for (const std::string& name : names_of(fiche)) {
            const std::string n = _norm_mol(name);
            if (!n.empty() && normalised.find(n) != std::string::npos && n.size() > best_length) {
                best = &fiche;
                best_length = n.size();
            }
        }
    }
    return best;
}

std::vector<const MoleculeFiche*> MoleculeFiches::anticancer_fiches_for(std::string_view text) const
{
    const std::vector<std::string> parts = split_parts(text);
    if (parts.size() <= 1) {
        const MoleculeFiche* fiche = anticancer_fiche_for(text);
        return fiche != nullptr ? std::vector<const MoleculeFiche*>{fiche} : std::vector<const MoleculeFiche*>{};
    }
    std::vector<const MoleculeFiche*> kept;
    for (const std::string& part : parts) {
        const MoleculeFiche* fiche = anticancer_fiche_for(part);
        if (fiche == nullptr) {
            continue;
        }
        // The dci exactly as stored: an absent dci is one value of its own.
        const auto dci_of = [](const MoleculeFiche* f) {
            const auto it = f->is_object() ? f->find("dci") : f->end();
            return f->is_object() && it != f->end() ? std::optional<nlohmann::json>(*it) : std::nullopt;
        };
        const auto dci = dci_of(fiche);
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const MoleculeFiche* k) {
            const auto other = dci_of(k);
            const bool none = !dci || dci->is_null();
            const bool other_none = !other || other->is_null();
            return none ? other_none : (!other_none && *other == *dci);
        });
        if (!seen) {
            kept.push_back(fiche);
        }
    }
    return kept;
}

std::vector<std::pair<std::string, std::string>> MoleculeFiches::anticancer_fiches_omedit(std::string_view molecule) const
{
    std::string base = source_.base_url;
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    std::vector<std::pair<std::string, std::string>> links;
    for (const MoleculeFiche* fiche : anticancer_fiches_for(molecule)) {
        const std::string dci = fiche_text(*fiche, "dci");
        if (!dci.empty()) {
            links.emplace_back(fiche_label(*fiche), base + "/chat/fiche-omedit/" + dci + "/");
        }
    }
    return links;
}

std::vector<std::string> MoleculeFiches::anticancer_molecule_choices() const
{
    std::vector<std::string> labels;
    std::set<std::string> seen;
    for (const MoleculeFiche& fiche : _load_molecule_fiches()) {
        const std::string dci = fiche_text(fiche, "dci");
        const std::string brand = fiche_text(fiche, "brand");
        std::string label;
        if (!brand.empty()
            && QString::fromStdString(brand).toCaseFolded() != QString::fromStdString(dci).toCaseFolded()) {
            label = brand + " (" + dci + ")";
        } else {
            label = brand.empty() ? dci : brand;
        }
        if (seen.insert(label).second) {
            labels.push_back(label);
        }
    }
    std::stable_sort(labels.begin(), labels.end(), [](const std::string& a, const std::string& b) {
        const QList<uint> fa = QString::fromStdString(a).toCaseFolded().toUcs4();
        const QList<uint> fb = QString::fromStdString(b).toCaseFolded().toUcs4();
        return std::lexicographical_compare(fa.begin(), fa.end(), fb.begin(), fb.end());
    });
    return labels;
}

} // namespace velmora::entretien
