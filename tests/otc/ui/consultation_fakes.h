#pragma once

// Stand-ins for what the advice panel hands the consultation page: a thumbs row, and a runner that holds the
// page's background tasks until the test runs them.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QWidget>

namespace velmora::otc::consultation_fakes {

// A thumbs row as the panel's factory makes it: a widget with ratingChanged(int).
class FakePouces : public QWidget {
    Q_OBJECT

public:
    void noter(int note) { Q_EMIT ratingChanged(note); }

Q_SIGNALS:
    void ratingChanged(int note);
};

// Holds background tasks; `executer` runs them in order, as their worker threads would, then delivers what
// they queued for the GUI thread.
struct Taches {
    std::vector<std::pair<std::string, std::function<void()>>> en_attente;

    std::function<void(std::string, std::function<void()>)> lanceur()
    {
        return [this](std::string nom, std::function<void()> tache) {
            en_attente.emplace_back(std::move(nom), std::move(tache));
        };
    }

    void executer()
    {
        auto taches = std::move(en_attente);
        en_attente.clear();
        for (auto& [nom, tache] : taches) {
            tache();
        }
        QCoreApplication::processEvents();
    }
};

} // namespace velmora::otc::consultation_fakes
