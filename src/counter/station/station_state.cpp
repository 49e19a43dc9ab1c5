#include "counter/station/station_state.h"

#include <utility>

namespace velmora::counter {

nlohmann::ordered_json to_json(const SelectionDefaultsState& defaults)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["eligibilites"] = defaults.eligibilites;
    out["conseils_gratuits"] = defaults.conseils_gratuits;
    out["conseils_payants"] = defaults.conseils_payants;
    out["eligibilites_dans_fenetre"] = defaults.eligibilites_dans_fenetre;
    return out;
}

nlohmann::ordered_json to_json(const RunCounters& counters)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["tickets_printed"] = counters.tickets_printed;
    out["tickets_ignored"] = counters.tickets_ignored;
    out["baskets_sent"] = counters.baskets_sent;
    return out;
}

nlohmann::ordered_json default_trevalix_flags()
{
    nlohmann::ordered_json flags = nlohmann::ordered_json::object();
    for (const auto key : TREVALIX_FLAG_KEYS) {
        flags[std::string(key)] = false;
    }
    return flags;
}

StationState::StationState(StationStart start, Endpoints endpoints)
    : identity_(std::move(start.identity)),
      endpoints_(std::move(endpoints)),
      same_basket_purge_ttl_(start.same_basket_purge_ttl),
      cfg_(std::move(start.cfg)),
      num_comptoir_(start.num_comptoir),
      printer_(std::move(start.printer)),
      ticket_printer_calibrated_(start.ticket_printer_calibrated),
      ticket_branding_(std::move(start.ticket_branding))
{
}

int StationState::num_comptoir() const
{
    const std::scoped_lock lock(mutex_);
    return num_comptoir_;
}

void StationState::set_num_comptoir(int value)
{
    const std::scoped_lock lock(mutex_);
    num_comptoir_ = value;
}

PrinterValues StationState::printer() const
{
    const std::scoped_lock lock(mutex_);
    return printer_;
}

void StationState::set_printer(PrinterValues values)
{
    const std::scoped_lock lock(mutex_);
    // Whether the station can print at all is a fact of the machine, not a setting.
    values.can_print = printer_.can_print;
    printer_ = std::move(values);
}

bool StationState::ticket_printing_enabled() const
{
    const std::scoped_lock lock(mutex_);
    return printer_.ticket_printing_enabled;
}

bool StationState::ticket_printer_calibrated() const
{
    const std::scoped_lock lock(mutex_);
    return ticket_printer_calibrated_;
}

void StationState::set_ticket_printer_calibrated(bool value)
{
    const std::scoped_lock lock(mutex_);
    ticket_printer_calibrated_ = value;
}

nlohmann::json StationState::comptoirs_pris() const
{
    const std::scoped_lock lock(mutex_);
    return comptoirs_pris_;
}

void StationState::set_comptoirs_pris(nlohmann::json list)
{
    const std::scoped_lock lock(mutex_);
    comptoirs_pris_ = std::move(list);
}

nlohmann::json StationState::ticket_branding() const
{
    const std::scoped_lock lock(mutex_);
    return ticket_branding_;
}

void StationState::set_ticket_branding(nlohmann::json branding)
{
    const std::scoped_lock lock(mutex_);
    ticket_branding_ = std::move(branding);
}

bool StationState::ovela_enabled() const
{
    const std::scoped_lock lock(mutex_);
    return ovela_enabled_;
}

void StationState::set_ovela_enabled(bool value)
{
    const std::scoped_lock lock(mutex_);
    ovela_enabled_ = value;
}

bool StationState::conseil_enabled() const
{
    const std::scoped_lock lock(mutex_);
    return conseil_enabled_;
}

void StationState::set_conseil_enabled(bool value)
{
    const std::scoped_lock lock(mutex_);
    conseil_enabled_ = value;
}

bool StationState::consultation_otc_enabled() const
{
    const std::scoped_lock lock(mutex_);
    return consultation_otc_enabled_;
}

void StationState::set_consultation_otc_enabled(bool value)
{
    const std::scoped_lock lock(mutex_);
    consultation_otc_enabled_ = value;
}

nlohmann::ordered_json StationState::trevalix_flags() const
{
    const std::scoped_lock lock(mutex_);
    return trevalix_flags_;
}

void StationState::set_trevalix_flags(nlohmann::ordered_json flags)
{
    const std::scoped_lock lock(mutex_);
    trevalix_flags_ = std::move(flags);
}

std::string StationState::orthese_genou_url() const
{
    const std::scoped_lock lock(mutex_);
    return orthese_genou_url_;
}

void StationState::set_orthese_genou_url(std::string url)
{
    const std::scoped_lock lock(mutex_);
    orthese_genou_url_ = std::move(url);
}

std::string StationState::mad_url() const
{
    const std::scoped_lock lock(mutex_);
    return mad_url_;
}

void StationState::set_mad_url(std::string url)
{
    const std::scoped_lock lock(mutex_);
    mad_url_ = std::move(url);
}

SelectionDefaultsState StationState::selection_defaults() const
{
    const std::scoped_lock lock(mutex_);
    return selection_defaults_;
}

void StationState::set_selection_defaults(SelectionDefaultsState defaults)
{
    const std::scoped_lock lock(mutex_);
    selection_defaults_ = defaults;
}

nlohmann::json StationState::moovcare() const
{
    const std::scoped_lock lock(mutex_);
    return moovcare_;
}

void StationState::set_moovcare(nlohmann::json settings)
{
    const std::scoped_lock lock(mutex_);
    moovcare_ = std::move(settings);
}

bool StationState::lecture_ecran_actif() const
{
    const std::scoped_lock lock(mutex_);
    return lecture_ecran_actif_;
}

void StationState::set_lecture_ecran_actif(bool value)
{
    const std::scoped_lock lock(mutex_);
    lecture_ecran_actif_ = value;
}

RunCounters StationState::counters() const
{
    const std::scoped_lock lock(mutex_);
    return counters_;
}

RunCounters StationState::count_ticket_printed()
{
    const std::scoped_lock lock(mutex_);
    ++counters_.tickets_printed;
    return counters_;
}

RunCounters StationState::count_ticket_ignored()
{
    const std::scoped_lock lock(mutex_);
    ++counters_.tickets_ignored;
    return counters_;
}

RunCounters StationState::count_basket_sent()
{
    const std::scoped_lock lock(mutex_);
    ++counters_.baskets_sent;
    return counters_;
}

} // namespace velmora::counter
