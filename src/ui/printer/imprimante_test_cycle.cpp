// The printer dialog's test cycle: one test ticket on a worker thread, the pharmacist's judgement, the switch to
// image mode after an unreadable standard ticket, the activation, and the refresh that alone decides every text,
// colour, enabled state and visibility that depends on the test.

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "core/exception_barrier.h"
#include "core/gui_handoff.h"
#include "core/threads.h"
#include "ui/printer/imprimante_dialog.h"
#include "ui/shell/wrap_label.h"

namespace velmora::ui::poste {

namespace sp = settings::poste;

namespace imprimante_test_cycle_detail {

// Drives the test of one printer as a small state machine held in `_etat`, from nothing tested,
// through sending and the question, to a verdict. _lancer_test() sends the ticket from a worker,
// whose outcome returns to the GUI thread as a signal and reaches _sur_test_fini(); _repondre()
// then records the user's answer. The handlers change the state first and call _rafraichir()
// after, which derives the widgets from it. Only the validated state enables activation. Printer
// names and error causes are escaped here because the banner shows rich text.
QString html(const std::string& texte)
{
    return QString::fromStdString(texte).toHtmlEscaped();
}

} // namespace imprimante_test_cycle_detail

void ImprimanteDialog::_invalider()
{
    // An empty state means "not tested", which also disables the activation button in the refresh
    // below.
    _etat.reset();
    _erreur.clear();
    _rafraichir();
}

void ImprimanteDialog::_lancer_test()
{
    // Name and back-end are read here, on the GUI thread, so the worker never has to look at the
    // widgets or at `_backend`.
    const std::string nom = nom_choisi();
    const std::string backend = _backend;
    if (nom.empty()) {
        return;
    }
    // Set before the worker starts: the refresh disables the list, the mode controls and the test
    // button, so the printer and mode being judged remain those that were sent.
    _etat = std::string(ETAT_ENVOI);
    _rafraichir();

    // The worker owns copies of what it uses and reaches the dialog only through the guard, which it hands over
    // with the outcome (nothing of it stays on the worker once posted).
    QPointer<ImprimanteDialog> garde(this);
    // The lambda is mutable so that the guard can be moved out of it; in a const lambda std::move
    // would only make a copy and leave one on the worker.
    core::run_detached("poste-test-ticket", [tester = _imp->tester, nom, backend, garde = std::move(garde)]() mutable {
        sp::ResultatTest resultat{false, std::nullopt};
        const auto echec = core::failure_text_of([&] {
            // Thrown inside the barrier, so an unset tester ends as an ordinary failed test with
            // this text.
            if (!tester) {
                throw std::logic_error("no test ticket printer");
            }
            resultat = tester(nom, backend);
        });
        const bool envoye = !echec && resultat.first;
        // A caught failure takes precedence over the tester's own error text. With neither, the
        // text is empty and the banner shows no cause.
        QString err = QString::fromStdString(echec ? *echec : resultat.second.value_or(std::string()));
        // Posted to the application object because the dialog may be gone by then. The guard is
        // tested on the GUI thread, just before the signal is emitted.
        core::post_to_gui(QCoreApplication::instance(), [garde = std::move(garde), envoye, err = std::move(err)] {
            if (garde) {
                Q_EMIT garde->_test_fini(envoye, err);
            }
        });
    });
}

void ImprimanteDialog::_sur_test_fini(bool envoye, const QString& err)
{
    if (envoye) {
        // A ticket that was sent proves nothing yet; only the user's answer can lead to the
        // validated state.
        _etat = std::string(ETAT_QUESTION);
    } else {
        // Only the state is taken from the rule. The back-end it also returns is left aside, so a
        // failed sending does not change the mode.
        _etat = sp::suite_du_test(false, false, _backend).first;
        _erreur = err.toStdString();
    }
    _rafraichir();
}

void ImprimanteDialog::_repondre(bool sorti)
{
    // The rule returns the next state and the back-end to go on with. The back-end is assigned
    // directly, since going through _invalider() would erase the state just obtained.
    auto [issue, backend] = sp::suite_du_test(true, sorti, _backend);
    _etat = std::move(issue);
    _backend = std::move(backend);
    _rafraichir();
}

void ImprimanteDialog::_activer()
{
    const std::string nom = nom_choisi();
    const auto echec = core::failure_text_of([&] {
        if (!_imp->activer) {
            throw std::logic_error("no activation offered");
        }
        _imp->activer(nom, _backend);
    });
    if (echec) {
        // The error state disables activation again, so after a failed activation a new test has
        // to be confirmed before another try.
        _etat = std::string(sp::TEST_ERREUR);
        _erreur = "enregistrement impossible (" + *echec + ")";
        _rafraichir();
        return;
    }
    // Filled before accept(), because the caller reads it as soon as the modal loop ends.
    choix = std::make_pair(nom, _backend);
    accept();
}

std::optional<std::pair<Couleurs, QString>> ImprimanteDialog::_bandeau() const
{
    using imprimante_test_cycle_detail::html;
    if (_etat == sp::TEST_VALIDE) {
        return std::make_pair(OK, QStringLiteral("✓ Imprimante validée. Cliquez sur <b>Activer l'impression</b>."));
    }
    if (_etat == sp::TEST_ESSAI_IMAGE) {
        return std::make_pair(WARN, QStringLiteral("Cette imprimante ne comprend sans doute pas le mode standard. "
                                                   "Le <b>mode Image</b> est choisi : réimprimez le test."));
    }
    // The advice depends on the mode: with Epson QR the text also mentions the QR code, otherwise
    // it points to paper, cable or another printer.
    if (_etat == sp::TEST_ECHEC) {
        return std::make_pair(ERR, _backend == sp::BACKEND_EPSON_QR
                ? QStringLiteral("✕ Le ticket ou le QR n'est pas lisible. Vérifiez la file choisie et l'imprimante, "
                                 "puis refaites le test.")
                : QStringLiteral("✕ Toujours illisible. Vérifiez le papier et le câble, ou choisissez une autre "
                                 "imprimante."));
    }
    if (_etat == sp::TEST_ERREUR) {
        const std::string cause = sp::cause_affichee(_erreur);
        // The separator appears only with a cause: "hors ligne" gives "… pas parti : hors ligne.",
        // and an empty cause gives "… pas parti.".
        return std::make_pair(ERR, QStringLiteral("✕ Le ticket n'est pas parti")
                + (cause.empty() ? QString() : QStringLiteral(" : ") + html(cause))
                + QStringLiteral(".<br>Vérifiez que l'imprimante est allumée, ou choisissez-en une autre."));
    }
    if (!_etat) {
        const std::string nom = nom_choisi();
        if (nom.empty()) {
            return std::make_pair(
                NEUTRE, QStringLiteral("Choisissez l'imprimante qui sort les tickets <b>à ce comptoir</b>."));
        }
        const std::string origine = sp::nom_affiche(nom).second;
        if (!origine.empty()) {
            constexpr std::string_view PREFIXE = "partagée par ";
            // Only the host is kept: "partagée par CAISSE2" gives "CAISSE2", and an origin without
            // this prefix is shown whole. Test and cut count the same bytes, so the accented
            // letter does no harm.
            const std::string hote = origine.starts_with(PREFIXE) ? origine.substr(PREFIXE.size()) : origine;
            return std::make_pair(NEUTRE, QStringLiteral("Imprimante partagée : les tickets de ce poste sortiront au "
                                                         "poste <b>")
                    + html(hote) + QStringLiteral("</b>."));
        }
    }
    // Reached while sending, while the question is open, and for an untested printer without an
    // origin; the refresh then hides the frame.
    return std::nullopt;
}

void ImprimanteDialog::_rafraichir()
{
    const QString c = qcouleur(OVELA.accent2);
    if (_backend == sp::BACKEND_EPSON_QR) {
        _lien_mode->setText(QStringLiteral("QR Epson  ·  <a href='#' style='color:") + c
            + QStringLiteral(";'>mode standard</a>"));
    } else if (_backend == sp::BACKEND_IMAGE) {
        _lien_mode->setText(QStringLiteral("Mode Image  ·  <a href='#' style='color:") + c
            + QStringLiteral(";'>revenir au mode standard</a>"));
    } else {
        _lien_mode->setText(QStringLiteral("Mode standard  ·  <a href='#' style='color:") + c
            + QStringLiteral(";'>passer en mode Image</a>"));
    }

    {
        // Without the blocker, a changed box would emit toggled, and its handler would call
        // _invalider(), wiping the state being displayed and entering this method again.
        const QSignalBlocker bloque(_compat_qr);
        _compat_qr->setChecked(_backend == sp::BACKEND_EPSON_QR);
    }

    const bool envoi = _etat == ETAT_ENVOI;
    _compat_qr->setEnabled(!envoi);
    _liste->setEnabled(!envoi);
    _lien_mode->setEnabled(!envoi);

    _question_texte->setText(_backend == sp::BACKEND_EPSON_QR
            ? QStringLiteral("<b>Le ticket et son QR sont-ils sortis correctement ?</b><br>Vérifiez aussi la lecture "
                             "du QR avec un téléphone.")
            : QStringLiteral("<b>Le ticket est-il sorti correctement ?</b><br>Lisible, accents compris."));

    _btn_test->setEnabled(!nom_choisi().empty() && !envoi);
    if (envoi) {
        _btn_test->setText(QString::fromUtf8(BOUTON_TEST_ENVOI));
    } else if (_etat == ETAT_QUESTION || _etat == sp::TEST_ESSAI_IMAGE || _etat == sp::TEST_ECHEC) {
        // The reprint text is for tickets that came out; after a sending error the button returns
        // to its first text.
        _btn_test->setText(QString::fromUtf8(BOUTON_TEST_REPRISE));
    } else {
        _btn_test->setText(QString::fromUtf8(BOUTON_TEST));
    }

    _question->setVisible(_etat == ETAT_QUESTION);
    _btn_activer->setVisible(true);
    _btn_activer->setEnabled(_etat == sp::TEST_VALIDE);
    // Once validated, the test button takes the secondary look, which leaves the primary one to
    // the activation button.
    _btn_test->setStyleSheet(_etat == sp::TEST_VALIDE ? _css_test.second : _css_test.first);

    const auto bandeau = _bandeau();
    _cadre->setVisible(bandeau.has_value());
    if (bandeau) {
        _banniere->setText(bandeau->second);
        _cadre_couleurs(_cadre, _banniere, bandeau->first, _s(12));
    }
    _reajuster();
}

void ImprimanteDialog::_reajuster()
{
    if (_centre_fait) {
        // Deferred to the next turn of the event loop, so that the changes of text and visibility
        // are in place before the size is computed. With `this` as context, the call is dropped if
        // the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] { adjustSize(); });
    }
}

} // namespace velmora::ui::poste
