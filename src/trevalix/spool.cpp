#include "trevalix/spool.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <QUuid>

#include "core/entry_kind.h"
#include "core/json_text.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "trevalix/iso_time.h"
#include "trevalix/protected_files.h"
#include "trevalix/scan_refusal.h"
#include "trevalix/spool_folder.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace fs = std::filesystem;

namespace {

constexpr const char* SEAL_DESCRIPTION = "velmora-spool";
// The spool's folders below the data folder: trevalix, spool.
constexpr std::size_t SPOOL_LEVELS_BELOW_DATA = 2;

bool ends_with(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> sorted_names(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return names;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return {};
        }
        names.push_back(core::utf8_of_path(it->path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

bool is_config_status(long status)
{
    return status == 401 || status == 403;
}

bool is_definitive_status(long status)
{
    return status == 400 || status == 413 || status == 415 || status == 422;
}

double backoff_delay(int fail_streak)
{
    const auto last = static_cast<int>(BACKOFF_S.size()) - 1;
    return BACKOFF_S[static_cast<std::size_t>(std::clamp(fail_streak, 0, last))];
}

std::string piece_base_name(std::string_view stamp, std::string_view client_id)
{
    return "ordo_" + std::string(stamp) + "_" + std::string(client_id.substr(0, 8));
}

fs::path piece_file(const fs::path& base, std::string_view suffix)
{
    return core::path_from_utf8(core::utf8_of_path(base) + std::string(suffix));
}

std::string new_client_id()
{
    return QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
}

std::shared_ptr<UploadSpool> UploadSpool::create(SpoolOptions options)
{
    if (!options.protection) {
        throw std::invalid_argument("spool sans protection des fichiers");
    }
    options.spool_dir = account_spool_folder(options.spool_dir);
    return std::shared_ptr<UploadSpool>(new UploadSpool(std::move(options)));
}

UploadSpool::UploadSpool(SpoolOptions options)
    : spool_dir_(std::move(options.spool_dir))
    , on_uploaded_(std::move(options.on_uploaded))
    , protection_(std::move(options.protection))
    , clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
    , http_(http_client_of(options.endpoint))
    , url_allowed_(std::move(options.endpoint.url_allowed))
    , credentials_{without_trailing_slashes(options.endpoint.base_url), std::move(options.endpoint.num_pharma),
                   std::move(options.endpoint.api_key)}
{
}

UploadSpool::Credentials UploadSpool::credentials() const
{
    const std::lock_guard lock(credentials_mutex_);
    return credentials_;
}

std::string UploadSpool::key_of(const Credentials& credentials)
{
    return read_key(credentials.api_key, trevalix_log());
}

std::string UploadSpool::base_url() const
{
    return credentials().base_url;
}

std::string UploadSpool::upload_url() const
{
    return base_url() + UPLOAD_PATH;
}

std::string UploadSpool::num_pharma() const
{
    return credentials().num_pharma;
}

std::string UploadSpool::api_key() const
{
    return key_of(credentials());
}

bool UploadSpool::configured() const
{
    const Credentials current = credentials();
    return !current.num_pharma.empty() && !key_of(current).empty() && !current.base_url.empty();
}

bool UploadSpool::paused() const
{
    return paused_.is_set();
}

nlohmann::ordered_json UploadSpool::status() const
{
    const Credentials current = credentials();
    nlohmann::ordered_json state;
    state["configured"] = configured();
    state["paused"] = paused();
    state["hds_url"] = current.base_url;
    state["num_pharma"] = current.num_pharma;
    state["pending"] = pending().size();
    state["rejected"] = rejected_files().size();
    const std::lock_guard lock(counters_mutex_);
    state["sent"] = sent_;
    state["last_success_at"] = last_success_at_;
    state["last_error"] = last_error_;
    return state;
}

void UploadSpool::write_state() const
{
    nlohmann::ordered_json state = status();
    state["updated_at"] = iso_utc(clock_->wall());
    const std::string text = core::dump_json(state, core::file_text(1, false));
    const std::lock_guard lock(state_write_mutex_);
    try {
        write_private(spool_file(spool_dir_ / core::path_from_utf8(STATE_FILE)), text);
    } catch (...) {
        trevalix_log()->warn("état du spool non écrit : {}, dossier {}",
                             core::capped_for_log(spool_failure_cause(std::current_exception())),
                             core::capped_for_log(core::utf8_of_path(spool_dir_)));
    }
}

void UploadSpool::update_credentials(std::string num_pharma, KeyProvider api_key, const std::string& hds_api_url)
{
    {
        const std::lock_guard lock(credentials_mutex_);
        credentials_.num_pharma = std::move(num_pharma);
        credentials_.api_key = std::move(api_key);
        if (!hds_api_url.empty()) {
            credentials_.base_url = without_trailing_slashes(hds_api_url);
        }
    }
    {
        const std::lock_guard lock(counters_mutex_);
        warned_unconfigured_ = false;
        fail_streak_ = 0;
    }
    wake_.set();
}

std::string UploadSpool::enqueue(std::string_view pdf_bytes)
{
    if (pdf_bytes.size() > SPOOL_MAX_PDF_BYTES) {
        throw std::length_error("PDF refusé par le spool : " + std::to_string(pdf_bytes.size())
                                + " octets, au-delà de " + std::to_string(SPOOL_MAX_PDF_BYTES));
    }
    if (pending().size() >= SPOOL_MAX_PIECES) {
        throw std::length_error("spool plein : " + std::to_string(SPOOL_MAX_PIECES) + " pièces en attente");
    }
    const std::string client_id = new_client_id();
    const double now = clock_->wall();
    const std::string name = piece_base_name(local_stamp(now), client_id);
    const fs::path base = spool_dir_ / core::path_from_utf8(name);

    write_sealed(spool_file(piece_file(base, ".pdf")), pdf_bytes, SEAL_DESCRIPTION, *protection_);
    nlohmann::ordered_json sidecar;
    sidecar["client_id"] = client_id;
    sidecar["scanned_at"] = iso_utc(now);
    write_sealed(spool_file(piece_file(base, ".json")), core::dump_json(sidecar), SEAL_DESCRIPTION, *protection_);

    trevalix_log()->info("spool + {} ({} octets)", name, pdf_bytes.size());
    if (!configured()) {
        trevalix_log()->error("ordonnance mise en attente mais AUCUN ENVOI POSSIBLE : configuration incomplète "
                              "(num_pharma / clé API). Elle partira dès que la configuration sera corrigée.");
    }
    wake_.set();
    write_state();
    return client_id;
}

void UploadSpool::recover_leftovers()
{
    for (const std::string& name : sorted_names(spool_dir_)) {
        if (ends_with(name, ".tmp")) {
            static_cast<void>(core::remove_file(spool_file(spool_dir_ / core::path_from_utf8(name))));
        }
    }
    for (const std::string& name : sorted_names(spool_dir_)) {
        if (!ends_with(name, ".pdf")) {
            continue;
        }
        const fs::path base = spool_dir_ / core::path_from_utf8(name.substr(0, name.size() - 4));
        std::error_code error;
        if (!fs::exists(piece_file(base, ".json"), error)) {
            quarantine(base, "sidecar absent : écriture interrompue");
        }
    }
}

void UploadSpool::start()
{
    if (!recovered_.exchange(true)) {
        recover_leftovers();
    }
    if (running_.exchange(true)) {
        return;
    }
    stop_.clear();
    auto self = shared_from_this();
    try {
        core::start_detached("spool-upload", [self] {
            self->run();
            self->running_ = false;
        });
    } catch (...) {
        running_ = false;
        throw;
    }
}

void UploadSpool::stop()
{
    if (stop_.is_set()) {
        return;
    }
    stop_.set();
    wake_.set();
}

void UploadSpool::pause()
{
    if (paused_.is_set()) {
        return;
    }
    paused_.set();
    trevalix_log()->info("spool en pause ({} en attente)", pending().size());
}

void UploadSpool::resume()
{
    if (paused_.is_set()) {
        paused_.clear();
        {
            const std::lock_guard lock(counters_mutex_);
            fail_streak_ = 0;
        }
        trevalix_log()->info("spool repris");
    }
    wake_.set();
}

std::vector<fs::path> UploadSpool::pending() const
{
    std::vector<fs::path> bases;
    for (const std::string& name : sorted_names(spool_dir_)) {
        if (!ends_with(name, ".pdf")) {
            continue;
        }
        const fs::path base = spool_dir_ / core::path_from_utf8(name.substr(0, name.size() - 4));
        // A sidecar that is not a regular file (a pipe, a folder, a link to a device) is pending too: its pass
        // sets it aside as unreadable instead of leaving it in the folder for good.
        std::error_code error;
        if (fs::exists(fs::status(piece_file(base, ".json"), error))) {
            bases.push_back(base);
        }
    }
    return bases;
}

std::vector<fs::path> UploadSpool::rejected_files() const
{
    std::vector<fs::path> files;
    const fs::path folder = rejected_dir();
    for (const std::string& name : sorted_names(folder)) {
        const fs::path file = folder / core::path_from_utf8(name);
        // A folder under a piece's name is none that was set aside: the quarantine moves files (or links) only.
        if (ends_with(name, ".pdf") && core::entry_kind(file) != core::EntryKind::folder) {
            files.push_back(file);
        }
    }
    return files;
}

core::FileUnder UploadSpool::spool_file(const fs::path& file) const
{
    core::FileUnder under = core::file_below(file, SPOOL_LEVELS_BELOW_DATA);
    under.owner_only_levels = 1;
    return under;
}

core::FileUnder UploadSpool::rejected_file(const fs::path& file) const
{
    core::FileUnder under = core::file_below(file, SPOOL_LEVELS_BELOW_DATA + 1);
    under.owner_only_levels = 2;
    return under;
}

fs::path UploadSpool::rejected_dir() const
{
    return spool_dir_ / core::path_from_utf8(REJECTED_DIR);
}

int UploadSpool::sent() const
{
    const std::lock_guard lock(counters_mutex_);
    return sent_;
}

int UploadSpool::rejected() const
{
    const std::lock_guard lock(counters_mutex_);
    return rejected_;
}

std::string UploadSpool::last_error() const
{
    const std::lock_guard lock(counters_mutex_);
    return last_error_;
}

std::string UploadSpool::last_success_at() const
{
    const std::lock_guard lock(counters_mutex_);
    return last_success_at_;
}

int UploadSpool::fail_streak() const
{
    const std::lock_guard lock(counters_mutex_);
    return fail_streak_;
}

void UploadSpool::set_last_error(std::string text)
{
    const std::lock_guard lock(counters_mutex_);
    last_error_ = std::move(text);
}

} // namespace velmora::trevalix
