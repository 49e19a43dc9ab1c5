#include "entretien/pdf_ouverture.h"

#include <vector>

#include <QString>

#include "core/files.h"
#include "core/filesystem_steps.h"
#include "core/json_read.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "entretien/entretien_log.h"
#include "entretien/interview_constants.h"
#include "platform/registry.h"
#include "platform/shell_files.h"
#include "platform/spooler.h"
#include "ticket_printer/detect.h"

namespace velmora::entretien {

namespace pdf_ouverture_detail {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Surrounding blanks, then double quotes at both ends, removed.
std::string nettoyer_candidat(std::string_view text)
{
    std::string cleaned = core::python_trimmed_utf8(text);
    while (!cleaned.empty() && cleaned.front() == '"') {
        cleaned.erase(cleaned.begin());
    }
    while (!cleaned.empty() && cleaned.back() == '"') {
        cleaned.pop_back();
    }
    return cleaned;
}

// The candidate as a file of this machine: a Windows path through the folder map's drives, anything else as it is.
bool est_fichier(const std::string& candidat, const platform::FolderInputs& folders)
{
    std::error_code ec;
    if (folders.folder_map) {
        if (const auto mapped = platform::map_windows_path(candidat, *folders.folder_map)) {
            return std::filesystem::is_regular_file(*mapped, ec);
        }
        return false;
    }
    return std::filesystem::is_regular_file(core::path_from_utf8(candidat), ec);
}

std::string lower_trimmed(std::string_view text)
{
    return core::python_trimmed(core::qstring(text)).toLower().toStdString();
}

} // namespace pdf_ouverture_detail

namespace detail {

std::optional<std::string> _chemin_edge(const PdfOuvertureHooks& hooks)
{
    namespace d = pdf_ouverture_detail;
    std::vector<std::string> candidats;
    if (hooks.registry) {
        for (const auto hive : {platform::RegistryHive::local_machine, platform::RegistryHive::current_user}) {
            const auto value = hooks.registry->value(hive, platform::RegistryView::view_64, EDGE_APP_PATH, "");
            if (value && std::holds_alternative<std::string>(*value)) {
                candidats.push_back(std::get<std::string>(*value));
            }
        }
    }
    for (const auto folder : {platform::KnownFolder::ProgramFilesX86, platform::KnownFolder::ProgramFiles,
                              platform::KnownFolder::LocalAppData}) {
        const auto root = platform::known_folder(folder, hooks.folders);
        if (root && !root->empty()) {
            candidats.push_back(core::utf8_of_path(*root / "Microsoft" / "Edge" / "Application" / "msedge.exe"));
        }
    }
    for (const std::string& brut : candidats) {
        const std::string candidat = d::nettoyer_candidat(brut);
        if (!candidat.empty() && d::est_fichier(candidat, hooks.folders)) {
            return candidat;
        }
    }
    return std::nullopt;
}

std::string chemin_windows_normalise(std::string_view path)
{
    std::string text(path);
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    std::string prefix;
    std::size_t at = 0;
    if (text.size() >= 2 && text[1] == ':') {
        prefix = text.substr(0, 2);
        at = 2;
    } else if (text.starts_with("\\\\")) {
        prefix = "\\\\";
        at = 2;
    }
    const bool rooted = at < text.size() && text[at] == '\\';
    if (rooted && prefix != "\\\\") {
        prefix += '\\';
    }
    std::vector<std::string> parts;
    std::size_t start = at;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\\', start), text.size());
        const std::string part = text.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!rooted && prefix.empty()) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = prefix;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : "\\") + parts[i];
    }
    return out.empty() ? "." : out;
}

void _montrer_dans_dossier(const std::string& path, const PdfOuvertureHooks& hooks)
{
    try {
        if (hooks.shell) {
            hooks.shell->start_detached({"explorer", "/select,", chemin_windows_normalise(path)});
        }
    } catch (const std::exception&) {
        // Explorer is the last resort: the warning box follows anyway.
    }
}

std::string _imprimante_par_defaut(const PdfOuvertureHooks& hooks)
{
    try {
        return hooks.imprimante_par_defaut ? hooks.imprimante_par_defaut().value_or("") : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

std::string _imprimante_ticket_du_poste(const PdfOuvertureHooks& hooks)
{
    try {
        const auto bytes = core::read_file_bytes(platform::data_dir(hooks.folders) / "config.json");
        if (!bytes || bytes->starts_with(pdf_ouverture_detail::BOM)) {
            return {};
        }
        const nlohmann::json config = core::parse_json(*bytes);
        return core::py_text_if_truthy(config, "printer_name");
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace detail

PdfOuvertureHooks pdf_hooks_poste()
{
    return PdfOuvertureHooks {
        .shell = platform::make_shell_files(),
        .registry = platform::make_registry(),
        .folders = platform::current_folder_inputs(),
        .imprimante_par_defaut = [spooler = platform::make_spooler()] { return spooler->default_printer(); },
        .signaler_pdf_non_ouvert = {},
    };
}

bool imprimante_a4_sure(std::string_view nom, std::string_view ticket_poste)
{
    namespace d = pdf_ouverture_detail;
    const std::string n = d::lower_trimmed(nom);
    if (n.empty()) {
        return false;
    }
    if (!ticket_poste.empty() && n == d::lower_trimmed(ticket_poste)) {
        return false;
    }
    const std::size_t slash = n.rfind('\\');
    const std::string base = slash == std::string::npos ? n : n.substr(slash + 1);
    for (const std::string_view mot : IMPRIMANTES_VIRTUELLES) {
        if (base.find(mot) != std::string::npos) {
            return false;
        }
    }
    if (ticket_printer::detect::is_banned_printer(n) || base.find(" series") != std::string::npos) {
        return true;
    }
    return ticket_printer::detect::score_printer(n, std::nullopt) == 0;
}

namespace {

// The shell's error on a sheet, for a log line: the sheet's path, file name and name without extension (they hold
// the patient's name) are replaced by "<document>" wherever the error quotes them, then the one cut of outside texts.
std::string echec_du_shell(const std::exception& error, const std::string& path)
{
    std::string text = error.what();
    const std::filesystem::path sheet = core::path_from_utf8(path);
    for (const std::string& quoted : {path, core::utf8_of_path(sheet.filename()), core::utf8_of_path(sheet.stem())}) {
        if (quoted.empty()) {
            continue;
        }
        constexpr std::string_view REPLACEMENT = "<document>";
        for (std::size_t at = text.find(quoted); at != std::string::npos;
             at = text.find(quoted, at + REPLACEMENT.size())) {
            text.replace(at, quoted.size(), REPLACEMENT);
        }
    }
    return core::capped_for_log(text);
}

} // namespace

bool open_path(const std::string& path, QObject* parent, const PdfOuvertureHooks& hooks)
{
    try {
        if (!hooks.shell) {
            throw platform::ShellError("no shell");
        }
        hooks.shell->open_default(path);
        return true;
    } catch (const std::exception& error) {
        log()->warn("[ENTRETIEN] open échoué : {}", echec_du_shell(error, path));
    }
    try {
        if (const auto edge = hooks.shell ? detail::_chemin_edge(hooks) : std::nullopt) {
            hooks.shell->start_detached({*edge, core::utf8_of_path(core::absolute_path(core::path_from_utf8(path)))});
            return true;
        }
    } catch (const std::exception&) {
        // Edge could not be started: on to Explorer.
    }
    detail::_montrer_dans_dossier(path, hooks);
    try {
        if (hooks.signaler_pdf_non_ouvert) {
            hooks.signaler_pdf_non_ouvert(path, parent);
        }
    } catch (const std::exception&) {
        // The box is a courtesy: the folder is already open.
    }
    return false;
}

bool print_path(const std::string& path, QObject* parent, const PdfOuvertureHooks& hooks)
{
    try {
        const std::string imprimante = detail::_imprimante_par_defaut(hooks);
        const std::string ticket = detail::_imprimante_ticket_du_poste(hooks);
        if (imprimante_a4_sure(imprimante, ticket) && hooks.shell) {
            try {
                hooks.shell->print(path);
                return true;
            } catch (const std::exception& error) {
                log()->warn("[ENTRETIEN] print échoué : {} — ouverture à la place", echec_du_shell(error, path));
            }
        }
    } catch (const std::exception& error) {
        log()->warn("[ENTRETIEN] print échoué : {} — ouverture à la place", echec_du_shell(error, path));
    }
    return open_path(path, parent, hooks);
}

} // namespace velmora::entretien
