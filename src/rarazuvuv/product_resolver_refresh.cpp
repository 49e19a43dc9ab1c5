// The product map refresh: one attempt, the pace of the attempts and the thread that runs them.

#include "rarazuvuv/product_resolver_refresh.h"

#include <system_error>

#include <sqlite3.h>

#include "core/atomic_write.h"
#include "core/error_text.h"
#include "core/exception_barrier.h"
#include "core/files.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "rarazuvuv/product_map_check.h"
#include "rarazuvuv/product_map_sqlite.h"
#include "rarazuvuv/product_resolver.h"
#include "rarazuvuv/product_resolver_text.h"

namespace velmora::rarazuvuv {

namespace {

bool failure_status(long status)
{
    return status >= 400 && status <= 599;
}

// The description of the published map: an object, with null, false, 0, "" and [] read as an empty one.
nlohmann::json read_description(const std::string& body)
{
    core::JsonReadError error;
    const nlohmann::json value = core::parse_json(body, &error);
    if (value.is_discarded()) {
        throw std::runtime_error("description de la map illisible: " + core::json_error_text(error));
    }
    if (!core::truthy(value)) {
        return nlohmann::json::object();
    }
    if (!value.is_object()) {
        throw std::runtime_error("description de la map inattendue: objet JSON attendu");
    }
    return value;
}

std::string map_too_large_message(std::size_t max_bytes)
{
    return "map trop volumineuse (plus de " + std::to_string(max_bytes) + " octets)";
}

// The downloaded map at its temporary name, through the replacing write: whatever stood there, a link planted in
// the data folder included, is replaced and never written through.
void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    const core::AtomicWriteResult written
        = core::replace_file(core::file_below(path, 0), bytes, core::system_write_steps(), core::InPlaceFallback::No);
    if (!written.saved()) {
        throw std::runtime_error("écriture de " + core::utf8_of_path(path)
                                 + " impossible : " + core::error_text(written.error));
    }
}

// Records the announced version in the accepted file, over a connection that runs none of the file's triggers
// (product_map_sqlite.h); a database error leaves the file as it is.
void record_version(const std::filesystem::path& path, const std::string& sha256, const core::Clock& clock)
{
    try {
        const SqliteConnection connection = open_read_write(path);
        const QueryDeadline deadline(connection.get(), clock, MAP_QUERY_DEADLINE_S);
        const SqliteStatement statement = prepare(connection.get(), "INSERT OR REPLACE INTO meta VALUES ('sha256', ?)");
        sqlite3_bind_text(statement.get(), 1, sha256.data(), static_cast<int>(sha256.size()), SQLITE_TRANSIENT);
        step_row(connection.get(), statement.get());
    } catch (const ProductMapSqliteError&) {
        // The installation goes on with the file unchanged.
    }
}

} // namespace

void ProductResolver::record_refresh(bool success, std::string error)
{
    const std::lock_guard lock(_lock);
    if (success) {
        _fetched_at = clock_->wall();
    }
    _last_fetch_error = std::move(error);
}

bool ProductResolver::refresh_local_map()
{
    const auto base = api_base();
    if (!base) {
        record_refresh(false, NO_SERVER_MESSAGE);
        return _local.present();
    }
    const std::filesystem::path temporary = core::path_from_utf8(core::utf8_of_path(_local_path) + ".tmp");
    bool result = false;
    const auto failure = core::failure_text_of([&] { result = refresh_from(*base); });
    if (!failure) {
        return result;
    }
    static_cast<void>(core::remove_file(core::file_below(temporary, 0)));
    // An attempt cut short by the stop is no failure of the server: it is neither counted nor recorded.
    if (_stop.is_set()) {
        return _local.present();
    }
    _add({ResolverCounter::fetch_errors});
    record_refresh(false, first_characters(*failure, FETCH_ERROR_MAX_CHARS));
    core::logger("velmora")->debug("[RESOLVER] refresh map échoué: {}", core::capped_for_log(*failure));
    return _local.present();
}

bool ProductResolver::refresh_from(const std::string& base)
{
    const core::HttpResponse described = _get(base, MAP_META_PATH, MAP_META_TIMEOUT_S);
    {
        const std::lock_guard lock(_lock);
        _server_joint = true;
    }
    if (described.status == 404) {
        record_refresh(false, NO_MAP_MESSAGE);
        return _local.present();
    }
    if (failure_status(described.status)) {
        throw std::runtime_error("HTTP " + std::to_string(described.status) + " sur " + MAP_META_PATH);
    }
    const nlohmann::json description = read_description(described.body);
    const nlohmann::json& announced = core::member_or_null(description, "sha256");

    const ProductMapMeta local_meta = _local.meta();
    const auto local_sha = local_meta.find("sha256");
    if (core::truthy(announced) && local_sha != local_meta.end() && local_sha->second == announced) {
        record_refresh(true, {});
        return true;
    }

    // Whichever channel reached the server stops reading at the bound, and an oversized map is one failure of
    // the attempt, told as such.
    const core::HttpResponse download = [&] {
        try {
            return _get(base, MAP_DB_PATH, MAP_DOWNLOAD_TIMEOUT_S, {}, true, map_download_max_bytes_);
        } catch (const ResolverAnswerTooLarge&) {
            throw std::runtime_error(map_too_large_message(map_download_max_bytes_));
        }
    }();
    if (failure_status(download.status)) {
        throw std::runtime_error("HTTP " + std::to_string(download.status) + " sur " + MAP_DB_PATH);
    }
    if (download.body.size() > map_download_max_bytes_) {
        throw std::runtime_error(map_too_large_message(map_download_max_bytes_));
    }
    const std::filesystem::path temporary = core::path_from_utf8(core::utf8_of_path(_local_path) + ".tmp");
    write_bytes(temporary, download.body);

    const std::string verdict = validate_map_file(temporary, num_pharma_, *clock_);
    if (!verdict.empty()) {
        static_cast<void>(core::remove_file(core::file_below(temporary, 0)));
        _add({verdict == MAP_WRONG_PHARMA ? ResolverCounter::map_rejected_wrong_pharma
                                          : ResolverCounter::map_rejected_invalid});
        record_refresh(false, MAP_REJECTED_PREFIX + verdict);
        core::logger("velmora")->warn("[RESOLVER] map téléchargée REJETÉE ({})", verdict);
        return _local.present();
    }

    record_version(temporary, core::py_text_if_truthy(announced), *clock_);
    _local.replace_file(temporary);
    record_refresh(true, {});
    core::logger("velmora")->info(
        "[RESOLVER] map locale mise à jour : {} produits (pharma {})",
        core::capped_for_log(core::py_value_text(core::member_or_null(description, "row_count"))),
        core::capped_for_log(core::py_value_text(core::member_or_null(description, "num_pharma"))));
    return true;
}

int ProductResolver::next_refresh_interval(bool ok)
{
    bool server_joint = false;
    {
        const std::lock_guard lock(_lock);
        server_joint = _server_joint;
    }
    return ok || _local.present() || server_joint ? REFRESH_OK_INTERVAL_S : REFRESH_FAIL_INTERVAL_S;
}

void ProductResolver::start_background_refresh()
{
    const std::lock_guard lock(threads_mutex_);
    threads_.push_back(core::start_thread(
        "product-map-refresh", [this](const std::stop_token&) { refresh_loop(); },
        core::ThreadOptions{.logger = core::logger("velmora")}));
}

void ProductResolver::stop()
{
    _stop.set();
}

void ProductResolver::refresh_loop()
{
    // The first wait watches the stop event too, so that a program ending early is not held at its exit.
    if (wait_(_stop, REFRESH_FIRST_DELAY_S)) {
        return;
    }
    while (!_stop.is_set()) {
        bool ok = false;
        if (const auto failure = core::failure_text_of([&] { ok = refresh_local_map(); })) {
            core::logger("velmora")->debug("[RESOLVER] boucle refresh: {}", core::capped_for_log(*failure));
            ok = false;
        }
        if (wait_(_stop, next_refresh_interval(ok))) {
            return;
        }
    }
}

} // namespace velmora::rarazuvuv
