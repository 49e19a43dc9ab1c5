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

CaptureCandidate::CaptureCandidate(const std::filesystem::path& path, double now)
    // RarAzuvuv names the file: its name is an outside text in every line below.
    : name_(core::capped_for_log(core::utf8_of_path(path.filename()))), opened_at_(now),
      deadline_(now + STABLE_TIMEOUT_S), next_read_(now)
{
    try {
        file_.emplace(path);
    } catch (const platform::FileCallError& error) {
        trevalix_log()->info("capture ratée (ouverture) {} : {}", name_, core::capped_for_log(error.what()));
    }
}

CaptureCandidate::Outcome CaptureCandidate::read_once(double now, const std::stop_token& stop)
{
    if (!file_) {
        return {.judged = true};
    }
    const auto log = trevalix_log();
    const auto done = [this](std::optional<std::string> data = std::nullopt) {
        file_.reset();
        return Outcome {.judged = true, .data = std::move(data)};
    };
    if (now >= deadline_) {
        log->info("capture invalide {} : {} octets après {:.0f} ms", name_, last_size_, (now - opened_at_) * 1000.0);
        return done();
    }
    try {
        ++attempts_;
        std::string data = file_->read_at_most(CAPTURE_MAX_BYTES + 1, stop);
        last_size_ = data.size();
        if (stop.stop_requested()) {
            log->info("capture abandonnée {} : arrêt demandé après {:.0f} ms", name_, (now - opened_at_) * 1000.0);
            return done();
        }
        if (data.size() > CAPTURE_MAX_BYTES) {
            log->info("capture refusée {} : plus de {} octets", name_, CAPTURE_MAX_BYTES);
            return done();
        }
        if (!is_valid_pdf(data)) {
            next_read_ = now + POLL_S;
            return {};
        }
        if (last_valid_size_ == data.size()) {
            log->info("capture OK {} : {} octets en {:.0f} ms ({} lecture(s))", name_, data.size(),
                      (now - opened_at_) * 1000.0, attempts_);
            return done(std::move(data));
        }
        last_valid_size_ = data.size();
        next_read_ = now + CONFIRM_DELAY_S;
        return {};
    } catch (const platform::FileCallError& error) {
        log->info("capture ratée (lecture) {} : {}", name_, core::capped_for_log(error.what()));
        return done();
    }
}

std::optional<std::string> capture_wph_pdf(const std::filesystem::path& path, const CaptureTiming& timing,
                                           const std::stop_token& stop)
{
    CaptureCandidate candidate(path, timing.now());
    while (true) {
        CaptureCandidate::Outcome outcome = candidate.read_once(timing.now(), stop);
        if (outcome.judged) {
            return std::move(outcome.data);
        }
        timing.sleep(candidate.next_read() - timing.now());
    }
}

} // namespace velmora::trevalix
