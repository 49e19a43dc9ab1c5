#include "ameli/fiches_catalogue.h"

#include <exception>
#include <stdexcept>

#include <QChar>
#include <QString>

#include "ameli/ameli_log.h"
#include "ameli/unicode_forms.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"

namespace velmora::ameli {

namespace {

std::optional<std::string> text_member(const nlohmann::ordered_json& entry, const char* key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

CatalogueField parse_field(const nlohmann::ordered_json& entry)
{
    if (!entry.is_object()) {
        throw std::runtime_error("entrée de catalogue qui n'est pas un objet");
    }
    CatalogueField field{.champ = text_member(entry, "champ"),
                         .question = entry.contains("question") && entry.at("question").is_null()
                                         ? std::optional<std::string>(std::string())
                                         : text_member(entry, "question"),
                         .nature = text_member(entry, "nature"),
                         .type = text_member(entry, "type")};
    const auto etats = entry.find("etats");
    if (etats != entry.end() && etats->is_array()) {
        std::vector<std::string> states;
        for (const auto& state : *etats) {
            if (state.is_string()) {
                states.push_back(state.get<std::string>());
            }
        }
        field.etats = std::move(states);
    }
    return field;
}

} // namespace

std::optional<FormId> fiche_adhesion(const std::string& cle)
{
    if (cle == "avk" || cle == "aod" || cle == "asthme") {
        return cle + "/00_adhesion";
    }
    return std::nullopt;
}

bool actif(const std::string& cle)
{
    for (const char* theme : THEMES) {
        if (cle == theme) {
            return true;
        }
    }
    return false;
}

std::string _norm(const std::optional<std::string>& t)
{
    if (!t || t->empty()) {
        return {};
    }
    const QString decomposed = nfd(QString::fromStdString(*t).toLower());
    std::string out;
    bool pending_space = false;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            if (pending_space && !out.empty()) {
                out.push_back(' ');
            }
            pending_space = false;
            out.push_back(static_cast<char>(u));
        } else {
            pending_space = true;
        }
    }
    return out;
}

Catalogue parse_catalogue(const nlohmann::ordered_json& content)
{
    if (!content.is_object()) {
        throw std::runtime_error("le catalogue n'est pas un objet");
    }
    Catalogue catalogue;
    for (const auto& [fiche, fields] : content.items()) {
        if (!fields.is_array()) {
            throw std::runtime_error("les champs de " + fiche + " ne sont pas une liste");
        }
        std::vector<CatalogueField>& list = catalogue[fiche];
        for (const auto& entry : fields) {
            list.push_back(parse_field(entry));
        }
    }
    return catalogue;
}

AmeliFiches::AmeliFiches(std::filesystem::path base, StepModuleTable table)
    : base_(std::move(base)), table_(std::move(table)), margins_(base_ / "decalages.json")
{
}

const StepRegistry& AmeliFiches::modules() const
{
    const std::lock_guard lock(mutex_);
    if (modules_) {
        return *modules_;
    }
    StepRegistry registry;
    for (const char* theme : THEMES) {
        for (int num = 1; num <= 3; ++num) {
            const std::string name = step_module_name(theme, num);
            const StepModuleFactory* factory = table_.trouver(name);
            if (factory == nullptr) {
                continue;
            }
            try {
                std::shared_ptr<const StepModule> module = (*factory)();
                if (!module) {
                    throw std::runtime_error("module vide");
                }
                registry[{theme, num}] = std::move(module);
            } catch (const std::exception& error) {
                _journal()->warn("[AMELI] étape {} ignorée : {}", name, core::capped_for_log(error.what()));
            }
        }
    }
    modules_ = std::move(registry);
    return *modules_;
}

std::optional<StepSpec> AmeliFiches::etape(const std::string& cle, int num) const
{
    const StepRegistry& registry = modules();
    const auto it = registry.find({cle, num});
    if (it == registry.end()) {
        return std::nullopt;
    }
    StepSpec step;
    try {
        step = it->second->construire_etape();
    } catch (const std::exception& error) {
        _journal()->warn("[AMELI] étape {} {} non construite : {}", cle, num, core::capped_for_log(error.what()));
        return std::nullopt;
    }
    step._module = it->second;
    if (num == 1) {
        if (const std::optional<FormId> adhesion = fiche_adhesion(cle)) {
            step._ameli.push_back(FormEntry{.fiche = *adhesion});
        }
    }
    return step;
}

const Catalogue& AmeliFiches::catalogue() const
{
    const std::lock_guard lock(mutex_);
    if (catalogue_) {
        return *catalogue_;
    }
    catalogue_.emplace();
    const std::filesystem::path file = base_ / "questionnaires.json";
    std::string error;
    try {
        const std::optional<nlohmann::ordered_json> content = read_strict_json(file, &error);
        if (content) {
            catalogue_ = parse_catalogue(*content);
        }
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    if (!error.empty()) {
        _journal()->warn("[AMELI] catalogue illisible ({}) : {}", core::utf8_of_path(file),
                         core::capped_for_log(error));
    }
    return *catalogue_;
}

const std::vector<CatalogueField>& AmeliFiches::champs(const FormId& fiche) const
{
    static const std::vector<CatalogueField> none;
    const Catalogue& all = catalogue();
    const auto it = all.find(fiche);
    return it == all.end() ? none : it->second;
}

std::filesystem::path AmeliFiches::chemin_fiche(const FormId& fiche) const
{
    std::filesystem::path path = base_ / "fiches";
    std::string part;
    for (const char c : fiche) {
        if (c == '/') {
            path /= core::path_from_utf8(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    path /= core::path_from_utf8(part + ".pdf");
    return path;
}

Margins AmeliFiches::decalages(const FormId& fiche) const
{
    try {
        return margins_.for_form(fiche);
    } catch (const std::exception&) {
        return nlohmann::json::object();
    }
}

} // namespace velmora::ameli
