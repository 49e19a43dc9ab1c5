#pragma once

// The interview feature's conductor on the GUI thread: it owns the ENTRETIEN tab on the right screen edge, the
// menu its click opens and the panels opened from that menu (built at their first opening, kept and reused for
// the controller's life). Every panel reads the same enriched context (host context, held identity, age,
// pharmacist remembered for the operator) and every completed form goes back to the host unchanged, after the
// pharmacist's name has been remembered for the operator logged in. A docked panel's empty identity inputs are
// completed in the background ("entretien-lgo") from the pharmacy software; the answer comes back on the GUI
// thread and only while it is still the latest and the panel still shows the same patient.
//
// The host switches it on and off with set_enabled (the hub's entretienVisibilityChanged). Nothing here lets
// an exception reach the event loop: the tab's click and the menu's buttons run behind the exception barrier.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <nlohmann/json.hpp>

#include "entretien/contexte_panneau.h"
#include "entretien/interview_spec.h"
#include "entretien/menu_entretien.h"
#include "entretien/rubriques.h"
#include "entretien/scale.h"
#include "entretien/ui/chooser.h"
#include "entretien/ui/edge_handle.h"
#include "entretien/ui/interview_panel.h"
#include "platform/url_opener.h"
#include "ui/shell/hub_controllers.h"

namespace velmora::entretien {

// The name and first name a lookup was made for.
struct IdentLgo {
    std::string nom{};
    std::string prenom{};
};

struct EntretienControllerOptions {
    Scale scale{};
    ContextProvider context_provider{};
    // Folder of the opioid interview's sheets; nothing: its default folder.
    std::optional<std::filesystem::path> out_dir{};
    EntretienEdgeHandle::SaveY save_y{};
    // The saved top of the tab, or nothing. May throw.
    std::function<std::optional<double>()> load_y{};
    // The assistant's tab, for the default placement; null when there is none.
    std::function<QWidget*()> ovela_handle_getter{};
    CompletionCallback on_completed{};
    std::function<std::string()> bilan_url_provider{};
    // The per-kind switch of an InterviewKey; may throw.
    std::function<bool(const std::string& key)> interview_enabled_provider{};
    std::function<std::string()> orthese_genou_url_provider{};
    AssuranceProvider assurance_provider{};
    IdentiteProvider bon_grippe_identite_provider{};
    QObject* parent = nullptr;
    std::function<std::string()> mad_url_provider{};

    // ---- this workstation's facilities --------------------------------------------------------------------
    InterviewPanelFactories panels{};
    // Opens the web tools; null: the desktop opener.
    std::shared_ptr<platform::UrlOpener> url_opener{};
    // Whether the flu voucher is offered (may throw); empty: the voucher module's coverage period.
    std::function<bool()> bon_grippe_actif{};
    // Makes the other-vaccine voucher module ready (throws when it cannot); empty: that voucher is not offered.
    std::function<void()> preparer_bon_vaccin{};
    // The pharmacist memory's file; nothing: its place under the data folder.
    std::optional<std::filesystem::path> pharmacien_chemin{};
    // Runs the identity lookup's body off the GUI thread; empty: a detached thread "entretien-lgo".
    std::function<void(std::function<void()> body)> lancer_lgo{};
};

class EntretienController : public QObject, public ui::InterviewTabController {
    Q_OBJECT

public:
    explicit EntretienController(EntretienControllerOptions options = {});
    ~EntretienController() override;

    // Public switches and objects the host sets.
    bool trod_cystite_enabled = true;
    std::shared_ptr<TavelleComptoir> tavelle{};
    void set_ref_provider(RefProvider ref_provider) { _ref_provider = std::move(ref_provider); }

    // Switches the feature: start when true, stop otherwise.
    void set_enabled(bool on) override;
    // Builds the tab once, places it (saved top, else above the assistant's tab, else centred) and shows it.
    void start();
    // Closes the menu and every panel, hides the tab; the first error ends it silently.
    virtual void stop();
    // The same, closing the tab instead of hiding it.
    void close();
    // The tab's click: closes a visible menu, otherwise fills it with a fresh option list and docks it.
    void toggle_chooser();
    // The tab's top just above the assistant's visible tab, or nothing.
    std::optional<double> _default_y() const;

    // The context handed to panels (may throw from the pharmacist memory or the fingerprint provider).
    nlohmann::ordered_json _contexte() const;
    // A panel's completed form: remembers its pharmacist for the operator, then forwards it unchanged.
    void _fin_entretien(const nlohmann::ordered_json& info);
    // Docks a panel beside the tab, then starts the completion of its empty identity inputs.
    void _montrer(InterviewPanel* panel);

    // ---- the menu -----------------------------------------------------------------------------------------
    virtual std::vector<ChooserOption> _chooser_options();
    bool _interview_enabled(const std::string& key) const;
    bool _bon_grippe_actif() const;
    bool _bon_vaccin_actif() const;

    // ---- the openings -------------------------------------------------------------------------------------
    void _open_interview(const std::string& key);
    void _open_mcisaac();
    void _open_cystite();
    void _open_kit_colorectal();
    void _open_bon_grippe();
    void _open_bon_vaccin();
    void _open_renouvellement();
    void _open_bilan();
    void _open_orthese_genou();
    void _open_mad();
    std::string _current_bilan_url() const;
    std::string _current_orthese_genou_url() const;
    std::string _current_mad_url() const;
    // A rapid test asked from the OTC consultation ("angine" or "cystite"): true only when its panel was shown
    // (false also when this build holds no panel of that kind).
    bool ouvrir_trod(const std::string& outil) override;

    // ---- the identity completion --------------------------------------------------------------------------
    void _completer_par_lgo(InterviewPanel* panel);
    void _sur_lgo(QPointer<InterviewPanel> panel, int gen, const IdentLgo& ident, const nlohmann::ordered_json& res);

    // ---- what the host and the chronic-care flow read -----------------------------------------------------
    EntretienEdgeHandle* handle() const { return _handle.get(); }
    EntretienChooser* chooser() const { return _chooser.get(); }
    bool enabled() const { return _enabled; }
    // The cached panel of that key, or null.
    InterviewPanel* panel(const std::string& key) const;
    // Caches a panel built by the chronic-care flow under a key of its own; an existing key is kept.
    InterviewPanel* cache_panel(const std::string& key, std::unique_ptr<InterviewPanel> panel);
    // Caches `panel` under `key` in place of the panel held there, which is closed and deleted once the event
    // loop is back (it may be the sender of the click being handled).
    InterviewPanel* replace_panel(const std::string& key, std::unique_ptr<InterviewPanel> panel);
    const RefProvider& ref_provider() const { return _ref_provider; }
    const Scale& scale() const { return _s; }
    const ContextProvider& context_provider() const { return _ctx; }
    const CompletionCallback& on_completed() const { return _on_completed; }

Q_SIGNALS:
    void _lgoLu(QPointer<velmora::entretien::InterviewPanel> panel, int gen, velmora::entretien::IdentLgo ident,
                nlohmann::ordered_json res);

private:
    using PanelBuild = std::function<std::unique_ptr<InterviewPanel>()>;
    void _fermer_chooser();
    // Builds the panel of `key` once through `build`, else runs `reuse` on the cached one; null when `build` gave
    // none.
    InterviewPanel* _panel_ouvert(const std::string& key, const PanelBuild& build, void (InterviewPanel::*reuse)());
    // Closes the menu, then opens the panel as _panel_ouvert does and docks it through _montrer: the panel shown,
    // or null when this build holds no panel of that kind.
    InterviewPanel* _panel_montre(const std::string& key, const PanelBuild& build, void (InterviewPanel::*reuse)());
    // A rapid-test panel: built by `factory` with its documents written under `out_dir`, shown as _panel_montre does.
    InterviewPanel* _trod_montre(const std::string& key, const PanelFactory& factory,
                                 const std::filesystem::path& out_dir, void (InterviewPanel::*reuse)());
    InterviewPanel* _mcisaac_montre();
    InterviewPanel* _cystite_montre();
    void _open_bon(const std::string& cle, const PanelFactory& classe);
    std::string _lire_lien(const std::function<std::string()>& provider, const char* message) const;
    void _ouvrir_lien(const std::string& link, const char* succes, const char* echec, bool* ouvert);
    std::function<void()> _action(ActionMenu action);
    PanelArgs _args() const;
    template <class Step>
    void _close_all(Step last_step);

    const Scale _s;
    const ContextProvider _ctx_poste;
    const ContextProvider _ctx;
    const EntretienEdgeHandle::SaveY _save_y;
    const std::function<std::optional<double>()> _load_y;
    const std::function<QWidget*()> _ovela_getter;
    const CompletionCallback _on_completed_poste;
    const CompletionCallback _on_completed;
    int _lgo_gen = 0;
    const std::function<std::string()> _bilan_url_provider;
    const std::function<std::string()> _orthese_genou_url_provider;
    const std::function<std::string()> _mad_url_provider;
    const std::function<bool(const std::string&)> _interview_enabled_provider;
    const AssuranceProvider _assurance_provider;
    const IdentiteProvider _bon_grippe_identite_provider;
    std::unique_ptr<EntretienEdgeHandle> _handle{};
    std::unique_ptr<EntretienChooser> _chooser{};
    // Panels in the order they were first built.
    std::vector<std::pair<std::string, std::unique_ptr<InterviewPanel>>> _panels{};
    bool _enabled = false;
    std::map<std::string, InterviewSpec, std::less<>> _specs{};
    RefProvider _ref_provider{};

    const InterviewPanelFactories _factories;
    const std::shared_ptr<platform::UrlOpener> _url_opener;
    const std::function<bool()> _bon_grippe_actif_hook;
    const std::function<void()> _preparer_bon_vaccin;
    const std::optional<std::filesystem::path> _pharmacien_chemin;
    // Empty: the lookup runs on a detached thread "entretien-lgo".
    const std::function<void(std::function<void()>)> _lancer_lgo;
};

} // namespace velmora::entretien
