#include "counter/panel/billing_window_watch.h"

#include <array>
#include <chrono>
#include <exception>
#include <utility>

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include "core/json_text.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

namespace {

constexpr std::size_t SALT_BYTES = 16;
constexpr std::size_t SIGNATURE_DIGITS = 8;
// GetWindowText of a top-level window does not wait on its owner; the bound only guards the stand-ins.
constexpr std::chrono::milliseconds TITLE_READ_TIMEOUT{1000};

std::string random_salt()
{
    std::array<quint32, SALT_BYTES / sizeof(quint32)> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    return {reinterpret_cast<const char*>(words.data()), SALT_BYTES};
}

// Characters (code points) of a UTF-8 text: every byte that does not continue a sequence.
long long code_points(const std::string& text)
{
    long long n = 0;
    for (const char byte : text) {
        n += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

std::string text_or_none(const std::optional<std::string>& value)
{
    return value ? *value : "None";
}

std::string handle_or_none(const std::optional<platform::WindowHandle>& handle)
{
    return handle ? std::to_string(*handle) : "None";
}

} // namespace

FacturationWatcher::FacturationWatcher(FacturationWatcherOptions options)
    : salt_(options.salt.empty() ? random_salt() : std::move(options.salt))
    , clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
    , last_summary_(clock_->monotonic())
{
}

std::optional<std::string> FacturationWatcher::title_signature(const std::optional<std::string>& title) const
{
    if (!title) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(salt_.data(), static_cast<qsizetype>(salt_.size())));
    hash.addData(QByteArrayView(title->data(), static_cast<qsizetype>(title->size())));
    return hash.result().toHex().left(SIGNATURE_DIGITS).toStdString();
}

void FacturationWatcher::count(const std::string& name)
{
    ++counters_[name];
}

std::vector<std::string> FacturationWatcher::observe(std::optional<platform::WindowHandle> hwnd,
    const std::optional<std::string>& title, const std::optional<std::string>& patient_key)
{
    std::vector<std::string> lines;
    const std::optional<std::string> sig = hwnd ? title_signature(title) : std::nullopt;
    const long long tlen = hwnd && title ? code_points(*title) : 0;

    if (hwnd != hwnd_) {
        count(!hwnd_ ? "fenetre_ouverte" : !hwnd ? "fenetre_fermee" : "hwnd_change");
        lines.push_back("fenêtre facturation " + handle_or_none(hwnd_) + " → " + handle_or_none(hwnd) + " (titre "
                        + text_or_none(sig) + ", " + std::to_string(tlen) + " car.)");
    } else if (hwnd && sig != title_sig_) {
        count("titre_change");
        lines.push_back("titre de la fenêtre " + std::to_string(*hwnd) + " changé : " + text_or_none(title_sig_)
                        + " → " + text_or_none(sig) + " (" + std::to_string(tlen) + " car.)");
    }
    hwnd_ = hwnd;
    title_sig_ = sig;

    if (patient_key && !patient_key->empty() && hwnd) {
        if (last_ident_) {
            const bool same_hwnd = last_ident_->hwnd == *hwnd;
            const bool same_title = last_ident_->title_sig == sig;
            if (last_ident_->patient_key != *patient_key) {
                count("patient_change");
                count(same_hwnd ? "patient_change_meme_hwnd" : "patient_change_autre_hwnd");
                count(same_title ? "patient_change_meme_titre" : "patient_change_autre_titre");
                lines.push_back(std::string("patient changé — fenêtre ") + (same_hwnd ? "identique" : "DIFFÉRENTE")
                                + ", titre " + (same_title ? "identique" : "DIFFÉRENT"));
            } else {
                count("meme_patient_relu");
                if (!same_hwnd) {
                    count("meme_patient_autre_hwnd");
                    lines.emplace_back("même patient relu dans une AUTRE fenêtre");
                }
                if (!same_title) {
                    count("meme_patient_autre_titre");
                    lines.emplace_back("même patient relu sous un AUTRE titre");
                }
            }
        }
        last_ident_ = LastIdentity{*patient_key, *hwnd, sig};
    }

    const double now = clock_->monotonic();
    if (core::elapsed_seconds(last_summary_, now) >= SUMMARY_EVERY_S) {
        last_summary_ = now;
        const nlohmann::ordered_json summary(counters_);
        lines.push_back("bilan : " + core::dump_json(summary, {.ensure_ascii = false, .sort_keys = true}));
    }
    return lines;
}

void fact_watch(FacturationWatcher& watcher, const FactWatchFacilities& facilities,
    std::optional<platform::WindowHandle> hwnd, const std::optional<std::string>& nom,
    const std::optional<std::string>& prenom)
{
    const auto log = core::logger(APP_LOGGER_NAME);
    try {
        std::optional<std::string> title;
        if (hwnd && facilities.windows) {
            platform::WindowText read = facilities.windows->text(*hwnd, TITLE_READ_TIMEOUT);
            if (!read.is_ok()) {
                log->debug("[FACT-WATCH] observation impossible : {}", "titre illisible");
                return;
            }
            title = std::move(read.text);
        }
        std::optional<std::string> key;
        if (nom && prenom && facilities.passage_key) {
            key = facilities.passage_key(*nom, *prenom);
        }
        for (const std::string& line : watcher.observe(hwnd, title, key)) {
            log->info("[FACT-WATCH] {}", line);
        }
    } catch (const std::exception& error) {
        log->debug("[FACT-WATCH] observation impossible : {}", core::capped_for_log(error.what()));
    } catch (...) {
        log->debug("[FACT-WATCH] observation impossible : {}", "erreur inconnue");
    }
}

} // namespace velmora::counter
