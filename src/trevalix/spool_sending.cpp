// The sending side of the upload spool: the loop of "spool-upload", one pass, the upload of one piece and what
// its answer does (delete, quarantine or retry), the ageing of pieces that never leave and the erasure of all.

#include "trevalix/spool.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "core/entry_kind.h"
#include "core/json_read.h"
#include "core/system_failure.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "platform/line_end.h"
#include "trevalix/iso_time.h"
#include "trevalix/protected_files.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace fs = std::filesystem;

namespace {

constexpr const char* UNCONFIGURED_ERROR = "configuration incomplète : num_pharma et/ou clé API manquants";

// The most characters of the server's answer that a note, the status or a log line carries.
constexpr std::size_t BODY_EXCERPT_CHARACTERS = 200;

// The server's answer as the quarantine note, the status and a log line carry it: its first 200 characters on one
// line, line feeds as blanks, every other control and bidirectional character escaped.
std::string body_excerpt(const std::string& body)
{
    return core::one_line_note(body, BODY_EXCERPT_CHARACTERS);
}

std::string platform_line_end()
{
    return std::string(platform::native_line_end());
}

// The sidecar's client id and scan time; throws when the sidecar is not an object carrying a text client id.
struct Sidecar {
    std::string client_id;
    std::string scanned_at;
};

Sidecar read_sidecar(const fs::path& path, const platform::MachineProtection& protection)
{
    core::JsonReadError parse_error;
    const nlohmann::json value = core::parse_json(read_sealed(path, protection, SPOOL_MAX_SIDECAR_BYTES), &parse_error);
    if (value.is_discarded()) {
        throw std::runtime_error(core::json_error_text(parse_error));
    }
    if (!value.is_object() || !value.contains("client_id") || !value["client_id"].is_string()) {
        throw std::runtime_error("pas un objet avec client_id");
    }
    Sidecar sidecar{value["client_id"].get<std::string>(), {}};
    if (const auto it = value.find("scanned_at"); it != value.end() && it->is_string()) {
        sidecar.scanned_at = it->get<std::string>();
    }
    return sidecar;
}

double modification_wall_seconds(const fs::path& path)
{
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    if (error) {
        throw core::system_failure(error, "impossible de dater", path);
    }
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration<double>(system.time_since_epoch()).count();
}

// When the piece was spooled, on the clock that stamped it, the spool's own: the scan time its sidecar carries; the
// PDF's modification time where the sidecar gives none it can read. Nothing when neither is known.
std::optional<double> spooled_at(const fs::path& base, const platform::MachineProtection& protection)
{
    try {
        if (const auto scanned = iso_utc_seconds(read_sidecar(piece_file(base, ".json"), protection).scanned_at)) {
            return scanned;
        }
    } catch (const std::exception&) {
        // A sidecar the pass sets aside as unreadable: its files tell its age meanwhile.
    }
    try {
        return modification_wall_seconds(piece_file(base, ".pdf"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

void UploadSpool::run()
{
    while (!stop_.is_set()) {
        if (paused_.is_set()) {
            wake_.wait();
            wake_.clear();
            continue;
        }
        const std::optional<double> wait = finish_pass(process_once());
        wake_.wait(wait);
        wake_.clear();
    }
}

std::optional<double> UploadSpool::finish_pass(bool all_sent)
{
    purge_old();
    write_state();
    if (all_sent) {
        const std::lock_guard lock(counters_mutex_);
        fail_streak_ = 0;
        return std::nullopt;
    }
    double delay = 0.0;
    {
        const std::lock_guard lock(counters_mutex_);
        delay = backoff_delay(fail_streak_);
        ++fail_streak_;
    }
    trevalix_log()->info("spool non vidé ({} en attente) : nouvel essai dans {}s", pending().size(),
                         static_cast<int>(delay));
    return delay;
}

bool UploadSpool::process_once()
{
    if (paused_.is_set()) {
        return pending().empty();
    }
    if (!configured()) {
        const std::size_t waiting = pending().size();
        bool warn = false;
        {
            const std::lock_guard lock(counters_mutex_);
            if (waiting > 0 && !warned_unconfigured_) {
                warned_unconfigured_ = true;
                last_error_ = UNCONFIGURED_ERROR;
                warn = true;
            }
        }
        if (warn) {
            trevalix_log()->error("{} ordonnance(s) en attente et RIEN N'EST ENVOYÉ : {}", waiting,
                                  UNCONFIGURED_ERROR);
        }
        return waiting == 0;
    }
    bool all_settled = true;
    for (const fs::path& base : pending()) {
        if (stop_.is_set() || paused_.is_set()) {
            return false;
        }
        if (!upload_one(base)) {
            all_settled = false;
        }
    }
    return all_settled;
}

bool UploadSpool::upload_one(const fs::path& base)
{
    const std::string name = core::utf8_of_path(base.filename());
    Sidecar sidecar;
    try {
        sidecar = read_sidecar(piece_file(base, ".json"), *protection_);
    } catch (const std::exception& error) {
        return quarantine(base, "sidecar illisible : " + core::capped_for_log(error.what()));
    }
    std::string pdf;
    try {
        pdf = read_sealed(piece_file(base, ".pdf"), *protection_, SPOOL_MAX_PDF_BYTES);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory) {
            return true;
        }
        set_last_error(first_characters("lecture : " + core::system_error_text(error), 300));
        return false;
    } catch (const SealedFileDamaged& error) {
        // Neither a piece that is no file of ours (too large, a pipe, a device) nor one that does not unseal ever
        // becomes sendable: set aside at once.
        return quarantine(base, "PDF illisible : " + core::capped_for_log(error.what()));
    } catch (const platform::WinError& error) {
        return quarantine(base, "PDF illisible : " + core::capped_for_log(error.what()));
    } catch (const std::exception& error) {
        set_last_error(first_characters(std::string("lecture : ") + error.what(), 300));
        return false;
    }

    const Credentials current = credentials();
    core::HttpRequest request;
    request.method = "POST";
    request.url = current.base_url + UPLOAD_PATH;
    request.headers.set("X-Api-Key", key_of(current));
    request.multipart = {
        {"num_pharma", current.num_pharma, std::nullopt, {}},
        {"client_id", sidecar.client_id, std::nullopt, {}},
        {"scanned_at", sidecar.scanned_at, std::nullopt, {}},
        {"file", std::move(pdf), name + ".pdf", "application/pdf"},
    };
    UPLOAD_TIMEOUT.apply_to(request);
    const core::HttpResponse response = send_to_hds(*http_, url_allowed_, std::move(request));

    if (response.status == 0 || response.error != core::HttpErrorKind::None) {
        const std::string error = first_characters(
            "réseau : " + std::string(core::to_string(response.error)) + ": " + response.error_text, 300);
        set_last_error(error);
        trevalix_log()->warn("upload KO {} ({}) — sera retenté", name, core::capped_for_log(error));
        return false;
    }
    const long code = response.status;
    if (code == 200 || code == 202 || code == 409) {
        delete_piece(base);
        {
            const std::lock_guard lock(counters_mutex_);
            ++sent_;
            last_error_.clear();
            last_success_at_ = iso_utc(clock_->wall());
        }
        trevalix_log()->info("upload OK {} (HTTP {})", name, code);
        if (on_uploaded_) {
            try {
                on_uploaded_(sidecar.client_id);
            } catch (const std::exception& error) {
                trevalix_log()->warn("callback on_uploaded en erreur : {}", core::capped_for_log(error.what()));
            } catch (...) {
                trevalix_log()->warn("callback on_uploaded en erreur : {}", "exception inconnue");
            }
        }
        return true;
    }
    const std::string excerpt = body_excerpt(response.body);
    if (is_config_status(code)) {
        const std::string error = "HTTP " + std::to_string(code) + " : clé API refusée ou pharmacie "
            + current.num_pharma + " non provisionnée";
        set_last_error(first_characters(error, 300));
        trevalix_log()->error("upload REFUSÉ {} : {} — {}. Rien ne sera enregistré sur le HDS tant que ce n'est pas "
                              "corrigé.",
                              name, error, excerpt);
        return false;
    }
    if (is_definitive_status(code)) {
        return quarantine(base, "HTTP " + std::to_string(code) + " : " + excerpt);
    }
    const std::string error = first_characters("HTTP " + std::to_string(code) + " : " + excerpt, 300);
    set_last_error(error);
    trevalix_log()->warn("upload différé {} : {}", name, error);
    return false;
}

bool UploadSpool::quarantine(const fs::path& base, const std::string& reason)
{
    const std::string name = core::utf8_of_path(base.filename());
    set_last_error(first_characters(reason, 300));
    const fs::path folder = rejected_dir();
    const fs::path note = folder / core::path_from_utf8(name + ".error.txt");
    // The note goes first: a piece never lies in the quarantine without the reason it is there. Only what was moved
    // counts as quarantined; what stays is still pending and meets the same fate at the next pass.
    bool moved = false;
    try {
        make_private_folder(spool_dir_.parent_path().parent_path(), folder, 2);
        const std::string end = platform_line_end();
        write_private(rejected_file(note), iso_utc(clock_->wall()) + end + reason + end);
        for (const char* suffix : {".pdf", ".json"}) {
            const fs::path file = piece_file(base, suffix);
            // The entry itself, not what a link leads to: a link to a device is moved like a file.
            if (core::entry_kind(file) != core::EntryKind::missing) {
                if (!core::move_file(spool_file(file), rejected_file(folder / file.filename()))) {
                    throw std::runtime_error("déplacement refusé : " + core::utf8_of_path(file.filename()));
                }
                moved = true;
            }
        }
    } catch (const std::exception& error) {
        trevalix_log()->error("quarantaine impossible pour {} : {}", name, core::capped_for_log(error.what()));
        if (moved) {
            const std::lock_guard lock(counters_mutex_);
            ++rejected_;
        } else {
            static_cast<void>(core::remove_file(rejected_file(note)));
        }
        return false;
    }
    if (!moved) {
        // Both files went meanwhile: nothing is set aside, and no note stays without its piece.
        static_cast<void>(core::remove_file(rejected_file(note)));
        return true;
    }
    {
        const std::lock_guard lock(counters_mutex_);
        ++rejected_;
    }
    trevalix_log()->error("ordonnance REFUSÉE définitivement par le HDS : {} — {}. Pièce conservée dans {}", name,
                          reason, core::utf8_of_path(folder));
    return true;
}

bool UploadSpool::delete_piece(const fs::path& base)
{
    const std::string name = core::utf8_of_path(base.filename());
    bool gone = true;
    for (const char* suffix : {".pdf", ".json"}) {
        const fs::path file = piece_file(base, suffix);
        if (!core::remove_file(spool_file(file))) {
            trevalix_log()->debug("suppression {}{} : rien de retiré", name, suffix);
        }
        std::error_code probe;
        if (fs::exists(file, probe)) {
            gone = false;
        }
    }
    return gone;
}

void UploadSpool::purge_old()
{
    const double cutoff = clock_->wall() - SPOOL_MAX_AGE_DAYS * core::SECONDS_PER_DAY;
    for (const fs::path& base : pending()) {
        const std::optional<double> written = spooled_at(base, *protection_);
        if (!written || *written >= cutoff) {
            continue;
        }
        std::string previous = last_error();
        if (previous.empty()) {
            previous = "inconnue";
        }
        trevalix_log()->error("spool : {} a plus de {} jours et n'est JAMAIS parti (dernière erreur : {}) — mise en "
                              "quarantaine",
                              core::utf8_of_path(base.filename()), SPOOL_MAX_AGE_DAYS, previous);
        quarantine(base, "jamais envoyé en " + std::to_string(SPOOL_MAX_AGE_DAYS) + " jours (dernière erreur : "
                             + previous + ")");
    }
}

int UploadSpool::purge()
{
    int count = 0;
    {
        const std::lock_guard lock(purge_mutex_);
        for (const fs::path& base : pending()) {
            if (delete_piece(base)) {
                ++count;
            }
        }
        for (const fs::path& pdf : rejected_files()) {
            const std::string text = core::utf8_of_path(pdf);
            const std::string stem = text.substr(0, text.size() - 4);
            for (const char* suffix : {".pdf", ".json", ".error.txt"}) {
                static_cast<void>(core::remove_file(rejected_file(core::path_from_utf8(stem + suffix))));
            }
            std::error_code probe;
            if (!fs::exists(pdf, probe)) {
                ++count;
            }
        }
        std::error_code ignored;
        if (fs::is_directory(rejected_dir(), ignored) && fs::is_empty(rejected_dir(), ignored)) {
            fs::remove(rejected_dir(), ignored);
        }
    }
    trevalix_log()->info("spool purgé : {} pièce(s) effacée(s)", count);
    write_state();
    return count;
}

} // namespace velmora::trevalix
