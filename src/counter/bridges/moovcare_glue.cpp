#include "counter/bridges/moovcare_glue.h"

#include <stdexcept>
#include <utility>

#include "core/log.h"
#include "core/threads.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

using nlohmann::json;

namespace {

DetachedStarter default_starter()
{
    return [](std::string name, std::function<void()> body) { core::run_detached(std::move(name), std::move(body)); };
}

rarazuvuv::HttpGet unavailable_get()
{
    return [](const std::string&, const rarazuvuv::QueryParams&, core::HttpTimeouts) -> core::HttpResponse {
        throw std::runtime_error("no HTTP client");
    };
}

MoovCareGlueOptions completed(MoovCareGlueOptions options)
{
    if (!options.http_get) {
        options.http_get = unavailable_get();
    }
    if (!options.start_detached) {
        options.start_detached = default_starter();
    }
    if (!options.log) {
        options.log = core::logger(APP_LOGGER_NAME);
    }
    return options;
}

} // namespace

json moovcare_stat()
{
    return rarazuvuv::stat();
}

rarazuvuv::HttpGet moovcare_http_get(std::shared_ptr<const core::HttpClient> client)
{
    return [client = std::move(client)](const std::string& url, const rarazuvuv::QueryParams& params, core::HttpTimeouts timeouts) {
        core::HttpRequest request;
        request.method = "GET";
        request.url = url;
        request.query = params;
        timeouts.apply_to(request);
        return client->send(request);
    };
}

MoovCareGlue::MoovCareGlue(MoovCareGlueOptions options)
    : options_(completed(std::move(options)))
    , log_(options_.log)
    , codes_(std::make_shared<rarazuvuv::Codes>())
    , scan_(options_.scan_ttl_s, options_.horloge)
{
}

rarazuvuv::MoovCareSettings MoovCareGlue::settings() const
{
    const std::lock_guard lock(mutex_);
    return settings_;
}

bool MoovCareGlue::apply_settings(const json& moovcare_value)
{
    if (const std::optional<std::size_t> bytes = rarazuvuv::lien_trop_long(moovcare_value)) {
        log_->warn("[SETTINGS] moovcare : lien refusé, {} octets, plus qu'un QR code n'en contient", *bytes);
    }
    rarazuvuv::MoovCareSettings next = rarazuvuv::reglages(moovcare_value);
    const bool active = !next.empty();
    bool changed = false;
    {
        const std::lock_guard lock(mutex_);
        if (!(next == settings_)) {
            settings_ = std::move(next);
            changed = true;
        }
    }
    if (changed) {
        log_->info("[SETTINGS] moovcare = {}", active ? "actif" : "éteint");
    }
    maj_codes();
    return changed;
}

bool MoovCareGlue::est_moovcare(const json& e) const
{
    return rarazuvuv::est_moovcare(settings(), e);
}

rarazuvuv::SplitLines MoovCareGlue::separer_qr_seul(const std::vector<json>& eligibilities, bool elig_poste) const
{
    return rarazuvuv::separer_qr_seul(settings(), eligibilities, elig_poste);
}

bool MoovCareGlue::maj_codes()
{
    const rarazuvuv::MoovCareSettings current = settings();
    if (current.empty() || !codes_->a_tirer(current.codes_v)) {
        return false;
    }
    options_.start_detached(MOOVCARE_CODES_THREAD,
        [codes = codes_, get = options_.http_get, base_url = options_.base_url, num_pharma = options_.num_pharma,
            log = log_] { codes->tirer(get, base_url, num_pharma, log); });
    return true;
}

std::optional<ticket_printer::QrBlock> MoovCareGlue::qr_moovcare(const std::vector<json>& eligibilities) const
{
    const rarazuvuv::MoovCareSettings current = settings();
    for (const json& e : eligibilities) {
        if (rarazuvuv::est_moovcare(current, e)) {
            return ticket_printer::QrBlock{
                .url = current.url, .title = current.title, .subtitle = current.subtitle, .message = {}};
        }
    }
    return std::nullopt;
}

} // namespace velmora::counter
