#include "entretien/ui/entretien_controller.h"

#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "entretien/entretien_log.h"
#include "entretien/interview_constants.h"

// The controller's web tools: the prevention check-up, the knee-orthosis map and the home-support guide, each
// read afresh from its provider and opened in the default browser; only the check-up is reported.

namespace velmora::entretien {

std::string EntretienController::_lire_lien(const std::function<std::string()>& provider, const char* message) const
{
    if (!provider) {
        return {};
    }
    try {
        return core::python_trimmed_utf8(provider());
    } catch (const std::exception& error) {
        log()->debug("[ENTRETIEN] {} error: {}", message, core::capped_for_log(error.what()));
        return {};
    }
}

std::string EntretienController::_current_bilan_url() const
{
    return _lire_lien(_bilan_url_provider, "bilan_url_provider");
}

std::string EntretienController::_current_orthese_genou_url() const
{
    return _lire_lien(_orthese_genou_url_provider, "orthese_genou_url_provider");
}

std::string EntretienController::_current_mad_url() const
{
    return _lire_lien(_mad_url_provider, "mad_url_provider");
}

void EntretienController::_ouvrir_lien(const std::string& link, const char* succes, const char* echec, bool* ouvert)
{
    try {
        _url_opener->open_url(link);
    } catch (const std::exception& error) {
        log()->warn("[ENTRETIEN] {} : {}", echec, core::capped_for_log(error.what()));
        *ouvert = false;
        return;
    }
    log()->info("[ENTRETIEN] {} : {}", succes, link);
    *ouvert = true;
}

void EntretienController::_open_bilan()
{
    const std::string link = _current_bilan_url();
    if (link.empty()) {
        return;
    }
    bool ouvert = false;
    _ouvrir_lien(link, "Bilan de prévention ouvert", "ouverture bilan de prévention échouée", &ouvert);
    if (!ouvert || !_on_completed) {
        return;
    }
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["category"] = std::string(INTERVIEW_DONE_CATEGORY_BILAN);
    record["label"] = std::string(INTERVIEW_DONE_LABEL_BILAN);
    record["interview"] = "bilan_prevention";
    record["score"] = nullptr;
    try {
        _on_completed(record);
    } catch (const std::exception& error) {
        log()->warn("[ENTRETIEN] callback on_completed échoué (bilan) : {}", core::capped_for_log(error.what()));
    }
}

void EntretienController::_open_orthese_genou()
{
    _fermer_chooser();
    const std::string link = _current_orthese_genou_url();
    if (link.empty()) {
        return;
    }
    bool ouvert = false;
    _ouvrir_lien(link, "Orthopédie ouverte", "ouverture orthèse genou échouée", &ouvert);
}

void EntretienController::_open_mad()
{
    if (!_interview_enabled("mad")) {
        return;
    }
    _fermer_chooser();
    const std::string link = _current_mad_url();
    if (link.empty()) {
        return;
    }
    bool ouvert = false;
    _ouvrir_lien(link, "Maintien à domicile ouvert", "ouverture maintien à domicile échouée", &ouvert);
}

} // namespace velmora::entretien
