#include "rarazuvuv/ecran_reader.h"

#include <chrono>
#include <utility>

#include <QString>

#include "core/unicode_text.h"
#include "platform/processes.h"
#include "platform/windows.h"

namespace velmora::rarazuvuv {
namespace {

std::string to_utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

std::string texte_controle(std::string_view brut)
{
    QString text = core::qstring(brut);
    if (const auto nul = text.indexOf(QChar(u'\0')); nul >= 0) {
        text.truncate(nul);
    }
    if (text.size() > TEXTE_MAX) {
        // Keep a surrogate pair whole: a cut inside it would leave half a character.
        const bool cuts_pair = text.at(TEXTE_MAX - 1).isHighSurrogate();
        text.truncate(cuts_pair ? TEXTE_MAX - 1 : TEXTE_MAX);
    }
    text.replace(QChar(u'\r'), QChar(u' ')).replace(QChar(u'\n'), QChar(u' '));
    return to_utf8(text);
}

std::string nom_image(std::string_view chemin)
{
    const auto separator = chemin.find_last_of("\\/");
    const auto name = separator == std::string_view::npos ? chemin : chemin.substr(separator + 1);
    return to_utf8(core::qstring(name).toLower());
}

LecteurFenetres::LecteurFenetres(LecteurFenetresOptions options)
    : windows_(std::move(options.windows))
    , processes_(std::move(options.processes))
    , champs_(std::move(options.champs))
    , exe_(std::move(options.exe))
    , clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
    , noms_t_(clock_->monotonic())
{
    if (!windows_) {
        windows_ = platform::make_window_system();
    }
    if (!processes_) {
        processes_ = platform::make_process_list();
    }
}

const std::string& LecteurFenetres::nom_processus(platform::ProcessId pid)
{
    if (const auto cached = noms_.find(pid); cached != noms_.end()) {
        return cached->second;
    }
    // A process that cannot be queried is cached as "" too: its windows are not RarAzuvuv's until the next
    // emptying of the cache.
    const auto path = processes_->image_path(pid);
    return noms_.emplace(pid, path ? nom_image(*path) : std::string()).first->second;
}

std::vector<LecteurFenetres::Fenetre> LecteurFenetres::fenetres()
{
    const double now = clock_->monotonic();
    if (core::elapsed_seconds(noms_t_, now) > CACHE_PID_S) {
        noms_.clear();
        noms_t_ = now;
    }
    std::vector<Fenetre> found;
    for (const auto& window : windows_->top_level_windows()) {
        if (nom_processus(window.pid) == exe_) {
            found.push_back({window.handle, window.visible});
        }
    }
    return found;
}

ScreenRead LecteurFenetres::relever()
{
    const double t0 = clock_->monotonic();
    const auto elapsed = [&] { return core::elapsed_seconds(t0, clock_->monotonic()); };
    refus_ = 0;
    incomplet_ = false;

    const auto tops = fenetres();
    fenetre_ping_.reset();
    for (const auto& top : tops) {
        if (top.visible) {
            fenetre_ping_ = top.handle;
            break;
        }
    }
    if (tops.empty()) {
        duree_ = elapsed();
        return std::nullopt;
    }

    ScreenFields texts;
    std::map<int, bool> visibles;
    constexpr std::chrono::milliseconds timeout(TIMEOUT_MS);
    for (const auto& top : tops) {
        for (const auto& control : windows_->descendants(top.handle)) {
            if (!champs_.contains(control.control_id)) {
                continue; // never a message to a control outside the whitelist
            }
            if (elapsed() > BUDGET_S) {
                incomplet_ = true;
                duree_ = elapsed();
                return texts;
            }
            const auto answer = windows_->text(control.handle, timeout);
            if (!answer.is_ok()) {
                ++refus_;
                continue;
            }
            std::string text = to_utf8(core::qstring(texte_controle(answer.text)).trimmed());
            const int id = control.control_id;
            // A non-empty text is never replaced by an empty one, nor a visible control's by an invisible one's.
            if (const auto held = texts.find(id); held != texts.end() && !held->second.empty()
                && (text.empty() || (visibles[id] && !control.visible))) {
                continue;
            }
            texts[id] = std::move(text);
            visibles[id] = control.visible;
        }
    }
    duree_ = elapsed();
    return texts;
}

Pouls LecteurFenetres::pinger(int timeout_ms)
{
    if (!fenetre_ping_) {
        return {Pouls::Statut::SansFenetre, std::nullopt};
    }
    const auto answer = windows_->ping(*fenetre_ping_, std::chrono::milliseconds(timeout_ms));
    if (!answer) {
        return {Pouls::Statut::Perdu, std::nullopt};
    }
    return {Pouls::Statut::Ok, answer->count()};
}

} // namespace velmora::rarazuvuv
