#include "trevalix/capture.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "platform/shared_file_read.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

bool is_valid_pdf(std::string_view data)
{
    if (data.size() < MIN_PDF_BYTES || !data.starts_with("%PDF-")) {
        return false;
    }
    const std::string_view tail = data.substr(data.size() > 1024 ? data.size() - 1024 : 0);
    return tail.find("%%EOF") != std::string_view::npos;
}

CaptureTiming real_capture_timing()
{
    return {.now =
                [] {
                    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
                },
            .sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }};
}

bool leads_to_a_non_file(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(path, error).type();
    return type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found
        && type != std::filesystem::file_type::none && type != std::filesystem::file_type::unknown;
}

std::optional<std::string> capture_wph_pdf(const std::filesystem::path& path, const CaptureTiming& timing,
                                           const std::stop_token& stop)
{
    const auto log = trevalix_log();
    // RarAzuvuv names the file: its name is an outside text in every line below.
    const std::string name = core::capped_for_log(core::utf8_of_path(path.filename()));
    const double t0 = timing.now();
    std::optional<platform::SharedReadFile> file;
    try {
        file.emplace(path);
    } catch (const platform::FileCallError& error) {
        log->info("capture ratée (ouverture) {} : {}", name, core::capped_for_log(error.what()));
        return std::nullopt;
    }
    const double deadline = timing.now() + STABLE_TIMEOUT_S;
    std::string data;
    int attempts = 0;
    std::optional<std::size_t> last_valid_size;
    try {
        while (timing.now() < deadline) {
            ++attempts;
            data = file->read_at_most(CAPTURE_MAX_BYTES + 1, stop);
            if (stop.stop_requested()) {
                log->info("capture abandonnée {} : arrêt demandé après {:.0f} ms", name, (timing.now() - t0) * 1000.0);
                return std::nullopt;
            }
            if (data.size() > CAPTURE_MAX_BYTES) {
                log->info("capture refusée {} : plus de {} octets", name, CAPTURE_MAX_BYTES);
                return std::nullopt;
            }
            if (is_valid_pdf(data)) {
                if (last_valid_size == data.size()) {
                    log->info("capture OK {} : {} octets en {:.0f} ms ({} lecture(s))", name, data.size(),
                              (timing.now() - t0) * 1000.0, attempts);
                    return data;
                }
                last_valid_size = data.size();
                timing.sleep(CONFIRM_DELAY_S);
            } else {
                timing.sleep(POLL_S);
            }
        }
    } catch (const platform::FileCallError& error) {
        log->info("capture ratée (lecture) {} : {}", name, core::capped_for_log(error.what()));
        return std::nullopt;
    }
    file.reset();
    log->info("capture invalide {} : {} octets après {:.0f} ms", name, data.size(), (timing.now() - t0) * 1000.0);
    return std::nullopt;
}

} // namespace velmora::trevalix
