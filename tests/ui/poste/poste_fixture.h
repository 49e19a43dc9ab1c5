#pragma once

// A ticket printer contract that records what the dialogs ask of it, and the counter's 0.9 size scale.

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "counter/process/display_scale.h"
#include "settings/poste_rules.h"
#include "ui/shell/poste_style.h"

namespace velmora::ui::poste::test {

// The counter's default scale: each size times 0.9, rounded half to even.
inline Echelle echelle_09()
{
    return [](int n) { return counter::scaled_size(n, 0.9); };
}

struct Appels {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> tests;
    std::vector<std::pair<std::string, std::string>> activations;
    int retraits = 0;
    bool test_sur_le_fil_gui = false;
};

// A contract over `noms`, active on `nom` when given; the test ticket answers `resultat` from a worker thread and
// fails when it is called on the GUI thread.
inline std::shared_ptr<settings::poste::ImprimantePoste> contrat(std::vector<std::string> noms,
    const std::shared_ptr<Appels>& appels, bool actif = false, std::string nom = {}, std::string backend = {},
    settings::poste::ResultatTest resultat = {true, std::nullopt})
{
    auto imp = std::make_shared<settings::poste::ImprimantePoste>();
    imp->actif = actif;
    imp->nom = std::move(nom);
    imp->backend = std::move(backend);
    imp->lister = [noms = std::move(noms)] { return noms; };
    imp->tester = [appels, resultat](const std::string& n, const std::string& b) {
        const std::scoped_lock lock(appels->mutex);
        appels->tests.emplace_back(n, b);
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            appels->test_sur_le_fil_gui = true;
            throw std::runtime_error("test ticket printed on the GUI thread");
        }
        return resultat;
    };
    imp->activer = [appels](const std::string& n, const std::string& b) {
        const std::scoped_lock lock(appels->mutex);
        appels->activations.emplace_back(n, b);
    };
    imp->retirer = [appels] {
        const std::scoped_lock lock(appels->mutex);
        ++appels->retraits;
    };
    return imp;
}

} // namespace velmora::ui::poste::test
