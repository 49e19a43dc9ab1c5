// The sheet footer of the consultation page and what it hands over: the rating, the customer ticket of the
// retained products and the question for the advice chat.

#include <stdexcept>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QMetaMethod>
#include <QPushButton>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/values.h"
#include "otc/consultation_rules.h"
#include "otc/ui/consultation_page.h"
#include "otc/ui/fiche_screen.h"
#include "otc/ui/page_blocks.h"

namespace velmora::otc {

// Assembles the sheet footer and turns its clicks into signals of the page. The thumbs widget is
// known only as a QWidget, so brancher_pouces finds its signal by name at run time and connects it
// to a RelaisPouces, whose slot calls the callback. _pied_fiche leaves the ticket button in the
// sheet under construction, while _maj_ticket acts on the page's own _btn_ticket. _imprimer and
// _vers_conseillere read _fiche when clicked, not when the footer is built.
RelaisPouces::RelaisPouces(std::function<void(int)> rappel, QObject* parent)
    : QObject(parent)
    , _rappel(std::move(rappel))
{
}

// Guarded because Qt does not support an exception leaving a slot.
void RelaisPouces::relayer(int note)
{
    executer_garde("pouces", [this, note] { _rappel(note); });
}

void brancher_pouces(QWidget* pouces, std::function<void(int)> rappel)
{
    if (pouces == nullptr) {
        throw std::runtime_error("no thumbs widget");
    }
    const QMetaObject* meta = pouces->metaObject();
    // The normalized form is how the meta-object stores signatures; indexOfSignal gives -1 when
    // the widget lacks the signal.
    const int signal = meta->indexOfSignal(QMetaObject::normalizedSignature("ratingChanged(int)").constData());
    if (signal < 0) {
        throw std::runtime_error("the thumbs widget has no ratingChanged(int) signal");
    }
    // Child of the thumbs widget, so the relay and its callback live exactly as long as the widget
    // does.
    auto* relais = new RelaisPouces(std::move(rappel), pouces);
    const QMetaMethod slot =
        RelaisPouces::staticMetaObject.method(RelaisPouces::staticMetaObject.indexOfSlot("relayer(int)"));
    if (!QObject::connect(pouces, meta->method(signal), relais, slot)) {
        throw std::runtime_error("the thumbs widget could not be connected");
    }
}

QWidget* ConsultationOtcPage::_pied_fiche(const OtcFiche& fiche, FicheConstruite& construite)
{
    auto [pied, rangee] = detail::_pied(_s);
    if (fiche.exchange_id && _fabrique_pouces) {
        // Copied for the callback, since `fiche` is only a reference and a rating may come long
        // after the build.
        const nlohmann::ordered_json exchange_id = *fiche.exchange_id;
        const QPointer<ConsultationOtcPage> page(this);
        QWidget* pouces = nullptr;
        // A factory or connection that throws costs only the thumbs row; the rest of the footer is
        // still built.
        const bool pret = core::run_fail_open(
            core::logger(LOGGER_CONSULTATION), spdlog::level::debug,
            [&] {
                pouces = _fabrique_pouces();
                brancher_pouces(pouces, [page, exchange_id](int note) {
                    if (page != nullptr) {
                        Q_EMIT page->feedbackRequested(exchange_id, note);
                    }
                });
            },
            "[CONSULTATION] pouces : {}");
        if (pret) {
            rangee->addWidget(pouces);
        } else {
            // Still null when the factory itself threw, and deleting null does nothing.
            delete pouces; // NOLINT(cppcoreguidelines-owning-memory): a parentless widget the factory gave us
        }
    }
    rangee->addStretch(1);
    if (!fiche.sections.empty()) {
        rangee->addWidget(detail::_lien(_pal, _s, QStringLiteral("Para →"), [this] { _vers_conseillere(); },
                                        QStringLiteral("Demander à la Conseillère parapharmacie")));
    }
    rangee->addWidget(detail::_lien(_pal, _s, QStringLiteral("Nouvelle"), [this] { nouvelle_consultation(); }));
    construite.btn_ticket = nullptr;
    bool imprimable = false;
    // If the check throws, `imprimable` keeps its false and the footer has no ticket button.
    executer_garde("impression", [this, &imprimable] { imprimable = _print_available && _print_available(); });
    if (imprimable) {
        QPushButton* ticket = detail::_bouton_plein(_pal, _s, texte_bouton_ticket(0), [this] { _imprimer(); }, true);
        construite.btn_ticket = ticket;
        rangee->addWidget(ticket);
    }
    return pied;
}

// Without a ticket button there is nothing to update. With two products retained out of three, the
// label is texte_bouton_ticket(2).
void ConsultationOtcPage::_maj_ticket()
{
    if (_btn_ticket != nullptr) {
        _btn_ticket->setText(texte_bouton_ticket(codes_retenus().size()));
    }
}

// The retained codes are collected at the click, so the ticket matches the boxes as they stand
// then.
void ConsultationOtcPage::_imprimer()
{
    const nlohmann::ordered_json ticket = ticket_retenu(core::member_or_null(_fiche, "ticket"), codes_retenus());
    Q_EMIT printTicketRequested(core::member_or_null(_fiche, "exchange_id"), ticket);
}

void ConsultationOtcPage::_vers_conseillere()
{
    Q_EMIT versConseillere(question_conseillere(_fiche));
}

} // namespace velmora::otc
