#include "entretien/ui/panel_support.h"

#include <algorithm>

#include <QLineEdit>
#include <QWidget>

#include "core/document_write.h"
#include "core/exception_barrier.h"
#include "core/stack_trace.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "entretien/entretien_log.h"
#include "ui/shell/field_value.h"

namespace velmora::entretien {

nlohmann::ordered_json lire_contexte(const ContextProvider& provider, std::string_view echec)
{
    nlohmann::ordered_json context = nlohmann::ordered_json::object();
    const std::optional<std::string> failure = core::failure_text_of([&] {
        if (provider) {
            nlohmann::ordered_json read = provider();
            if (read.is_object()) {
                context = std::move(read);
            }
        }
    });
    if (failure) {
        log()->debug(fmt::runtime(echec), *failure);
    }
    return context;
}

std::optional<QString> valeur_contexte(const nlohmann::ordered_json& context, std::string_view key)
{
    const auto it = context.find(key);
    if (it == context.end() || it->is_null()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        return text.empty() ? std::nullopt : std::optional(QString::fromStdString(text));
    }
    if (it->is_boolean() && !it->get<bool>()) {
        return std::nullopt;
    }
    if (it->is_number() && it->get<double>() == 0.0) {
        return std::nullopt;
    }
    return QString::fromStdString(core::py_value_text(*it));
}

bool remplir_si_vide(QLineEdit* field, const nlohmann::ordered_json& context, std::string_view key)
{
    if (field == nullptr || !field->text().trimmed().isEmpty()) {
        return false;
    }
    const std::optional<QString> value = valeur_contexte(context, key);
    if (!value) {
        return false;
    }
    ui::show_from_start(*field, *value);
    return true;
}

std::string texte_saisi(const QLineEdit* field)
{
    return field == nullptr ? std::string() : field->text().trimmed().toStdString();
}

std::string empreinte(const RefProvider& provider, const std::string& nom, const std::string& prenom,
                      const std::string& naissance, std::string_view echec)
{
    if (!provider) {
        return {};
    }
    std::string ref;
    const std::optional<std::string> failure
        = core::failure_text_of([&] { ref = provider(nom, prenom, naissance).value_or(std::string()); });
    if (failure) {
        log()->warn(fmt::runtime(echec), *failure);
        return {};
    }
    return ref;
}

int colonnes_qui_tiennent(int widest, int available, int spacing, int wanted)
{
    int columns = std::max(wanted, 1);
    while (columns > 1 && columns * widest + (columns - 1) * spacing > available) {
        --columns;
    }
    return columns;
}

QDateTime maintenant(const core::Clock& clock)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(clock.wall() * 1000.0));
}

void garde(std::string_view what, const std::function<void()>& body)
{
    core::run_fail_open(log(), spdlog::level::warn, body, "[ENTRETIEN] {} : {}", std::string(what));
}

std::optional<std::string> produire_document(std::string_view echec, const std::filesystem::path& dossier,
                                             const std::function<void()>& produire)
{
    const std::exception_ptr failure = core::failure_of(produire);
    if (!failure) {
        return std::nullopt;
    }
    std::string frames;
    for (const std::string& frame : core::stack_frames(1)) {
        frames += "\n  " + frame;
    }
    log()->error(fmt::runtime(std::string(echec) + "{}"), core::document_failure_text(failure, dossier), frames);
    return core::exception_text(failure);
}

void proposer_fiche(QWidget* panel, const PanelServices& services, const std::filesystem::path& path,
                    const QString& texte)
{
    const std::string chemin = core::utf8_of_path(path);
    const PanelMessages::Choix choix = services.messages->fiche_enregistree(panel, texte.arg(QString::fromStdString(chemin)));
    bool taken = false;
    if (choix == PanelMessages::Choix::Ouvrir) {
        taken = services.open(chemin, panel);
    } else if (choix == PanelMessages::Choix::Imprimer) {
        taken = services.print(chemin, panel);
    }
    if (taken) {
        panel->close();
    }
}

} // namespace velmora::entretien
