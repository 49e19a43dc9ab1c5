#pragma once

// The bag card: a small stay-on-top card near the top right corner of the primary screen that never takes the
// keyboard. For a due bag it offers one action recording the hand-over in the background ("Sac remis",
// "Délivré aujourd'hui") and a "Plus tard" that only closes it; after a scanned label it only confirms or
// reports ("OK"). It closes 8 s after creation without an action, 6 s after a recorded hand-over, and 90 s after
// creation in every case; no timer is ever cancelled. It deletes itself once closed, and a hand-over result that
// arrives after that is dropped. Its labels are plain text.

#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "core/threads.h"
#include "entretien/scale.h"
#include "renewal/carte_comptoir.h"
#include "renewal/comptoir.h"

class QLabel;
class QPushButton;

namespace velmora::renewal {

// Calls `fn` once, `ms` milliseconds from now, unless `context` is gone by then (tests fire them by hand).
using MinuterieCarte = std::function<void(int ms, QObject* context, std::function<void()> fn)>;
MinuterieCarte minuterie_qt();

struct SacCarteOptions {
    entretien::Scale scale{};
    MinuterieCarte minuterie{};
    // Starts the hand-over's worker thread; core::start_detached when empty.
    core::DetachedStarter starter{};
};

class SacCarte : public QWidget {
    Q_OBJECT

public:
    static constexpr int W = 360;
    static constexpr int DUREE_MS = 90000;
    static constexpr int SANS_ACTION_MS = 8000;
    static constexpr int APRES_REMIS_MS = 6000;

    SacCarte(std::shared_ptr<const Comptoir> comptoir, std::string ref, const CounterCard& contenu,
             SacCarteOptions options = {}, QWidget* parent = nullptr);

    // Sizes, places near the top right corner of the primary screen's available area, shows and raises.
    void montrer();

    QLabel* titre() const { return titre_; }
    QLabel* texte() const { return texte_; }
    QPushButton* action() const { return action_; }
    QPushButton* second() const { return second_; }

    // The outcome of a hand-over, on the GUI thread.
    void _sur_fin(const Resultat& res);

private:
    void _remis();

    const std::shared_ptr<const Comptoir> comptoir_;
    const std::string ref_;
    const SacCarteOptions options_;
    const entretien::Scale s_;
    QLabel* titre_ = nullptr;
    QLabel* texte_ = nullptr;
    QPushButton* action_ = nullptr;
    QPushButton* second_ = nullptr;
};

} // namespace velmora::renewal
