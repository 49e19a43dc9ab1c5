#pragma once

// What the interview and test panels do alike outside their layout: read the context (a failing provider
// reads as an empty context), take a context value for an empty field, compute the record fingerprint of the
// identity typed, log a failed sheet, and offer to open or print a written one. GUI thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "entretien/contexte_panneau.h"
#include "entretien/ui/interview_panel.h"
#include "entretien/ui/panel_services.h"

class QLineEdit;
class QWidget;

namespace velmora::entretien {

// The provider's context as an object (null or not an object: empty); when it throws, `echec` ("... {}") is
// logged at debug level with the error and the context is empty.
nlohmann::ordered_json lire_contexte(const ContextProvider& provider, std::string_view echec);

// The text a context value puts into an empty field: texts as they are, numbers in decimal digits; nothing
// for a value that counts as absent (missing, null, "", zero, false).
std::optional<QString> valeur_contexte(const nlohmann::ordered_json& context, std::string_view key);

// Writes the context's value into `field` when the field holds only blanks and the context has one. Returns
// whether it wrote (signals are not blocked: the write acts like typing).
bool remplir_si_vide(QLineEdit* field, const nlohmann::ordered_json& context, std::string_view key);

// The text and background colours and the icon of a verdict banner.
struct BannerLook {
    const char* fg;
    const char* bg;
    const char* icon;
};

// The number of columns, at most `wanted` and at least one, in which cells as wide as `widest` with `spacing`
// between them fit in `available` pixels.
int colonnes_qui_tiennent(int widest, int available, int spacing, int wanted);

// The field's text trimmed at both ends, as UTF-8; "" for no field.
std::string texte_saisi(const QLineEdit* field);

// The record fingerprint of the identity: "" without a provider or when it answers nothing; a provider that
// throws logs `echec` ("... {}") at warning level and gives "".
std::string empreinte(const RefProvider& provider, const std::string& nom, const std::string& prenom,
                      const std::string& naissance, std::string_view echec);

// The clock's wall time as a local date and time.
QDateTime maintenant(const core::Clock& clock);

// Runs a slot's body so that nothing it throws reaches the event loop (a warning line naming `what`).
void garde(std::string_view what, const std::function<void()>& body);

// Runs `produire`, which writes a patient document into `dossier`: nothing when it succeeded; else logs `echec`
// ("... {}") at error level with the failure's kind and the folder (core::document_failure_text: never the
// exception's own text, which may hold the file's name and so the patient's) and the frames where it was caught,
// and returns the exception's text for the pharmacist's message box.
std::optional<std::string> produire_document(std::string_view echec, const std::filesystem::path& dossier,
                                             const std::function<void()>& produire);

// The "Fiche enregistrée" box with `texte` ("...\n%1" filled with the path) over `panel`, then the chosen
// action; the panel closes when opening or printing answered true.
void proposer_fiche(QWidget* panel, const PanelServices& services, const std::filesystem::path& path,
                    const QString& texte);

} // namespace velmora::entretien
