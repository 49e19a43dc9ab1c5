#pragma once

// One read of RarAzuvuv's billing screen: the texts of the whitelisted controls found among the child windows
// of RarAzuvuv's top-level windows, gathered within a time budget and without ever waiting long on a RarAzuvuv
// that does not answer; and RarAzuvuv's pulse, the time its interface thread takes to process an empty message.
// The reader neither logs nor counts: the thread that drives it does both.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "platform/desk/desk.h"
#include "platform/processes.h"
#include "platform/windows.h"
#include "rarazuvuv/lecture_ecran_wp.h"

namespace velmora::rarazuvuv {

// The answer of one pulse.
struct Pouls {
    enum class Statut {
        Ok,          // the window answered; `secondes` holds its response time
        Perdu,       // no answer within the time-out (hung, or the window has closed)
        SansFenetre, // the last read found no visible RarAzuvuv window
    };

    Statut statut = Statut::SansFenetre;
    std::optional<double> secondes{};

    bool operator==(const Pouls&) const = default;
};

// What the reading thread uses of a reader. Results of the last read stay readable until the next one.
class LecteurEcran {
public:
    virtual ~LecteurEcran() = default;

    // One read of the billing screen.
    virtual ScreenRead relever() = 0;
    // Number of whitelisted controls of the last read whose text was not obtained.
    virtual int refus() const = 0;
    // True when the last read ran out of budget: it is to be ignored.
    virtual bool incomplet() const = 0;
    // Seconds the last read took.
    virtual double duree() const = 0;
    // Pings the window found by the last read.
    virtual Pouls pinger(int timeout_ms = 1000) = 0;
};

// The text a control holds as a read keeps it: cut at the first NUL, at most TEXTE_MAX wide characters (a
// character outside the BMP is never split), every carriage return and line feed turned into one space. Not
// trimmed.
std::string texte_controle(std::string_view brut);

// The lower-case last component of a Windows or local image path ("C:\\X\\WPHARMA.EXE" gives "wpharma.exe").
std::string nom_image(std::string_view chemin);

struct LecteurFenetresOptions {
    // Window access; null: the system's (platform::make_window_system; the simulated desk's on this machine).
    std::shared_ptr<const platform::WindowSystem> windows{};
    // Where image names of processes come from; null: the system's (platform::make_process_list).
    std::shared_ptr<const platform::ProcessList> processes{};
    // The control ids to read.
    std::set<int> champs = champs_par_defaut();
    // The process image file name to look for, in lower case (compared as given).
    std::string exe{EXE};
    // Monotonic time; null: the system's clock.
    std::shared_ptr<const core::Clock> clock{};
};

// The reader. Belongs to one thread; holds no lock.
class LecteurFenetres final : public LecteurEcran {
public:
    // Time-out of one window message, in milliseconds.
    static constexpr int TIMEOUT_MS = 150;
    // Seconds a read may run before it stops (tested before each control is asked for its text).
    static constexpr double BUDGET_S = 0.4;
    // Seconds a process image name stays cached.
    static constexpr double CACHE_PID_S = 600.0;

    explicit LecteurFenetres(LecteurFenetresOptions options = {});

    ScreenRead relever() override;
    int refus() const override { return refus_; }
    bool incomplet() const override { return incomplet_; }
    double duree() const override { return duree_; }
    Pouls pinger(int timeout_ms = 1000) override;

    // The first visible top-level window of RarAzuvuv found by the last read.
    std::optional<platform::WindowHandle> fenetre_ping() const { return fenetre_ping_; }

    const std::set<int>& champs() const { return champs_; }

private:
    struct Fenetre {
        platform::WindowHandle handle = 0;
        bool visible = false;
    };

    // RarAzuvuv's top-level windows, visible or not, in the window system's order.
    std::vector<Fenetre> fenetres();
    // The cached image name of a process ("" when it cannot be queried).
    const std::string& nom_processus(platform::ProcessId pid);

    std::shared_ptr<const platform::WindowSystem> windows_;
    std::shared_ptr<const platform::ProcessList> processes_;
    const std::set<int> champs_;
    const std::string exe_;
    const std::shared_ptr<const core::Clock> clock_;

    std::map<platform::ProcessId, std::string> noms_{};
    double noms_t_ = 0.0;

    int refus_ = 0;
    bool incomplet_ = false;
    double duree_ = 0.0;
    std::optional<platform::WindowHandle> fenetre_ping_{};
};

} // namespace velmora::rarazuvuv
