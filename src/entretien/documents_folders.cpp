#include "entretien/documents_folders.h"

#include "core/document_write.h"
#include "core/entry_kind.h"
#include "core/files.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <system_error>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace velmora::entretien {

namespace documents_folders_detail {

constexpr std::string_view OVELA = "OVELA";

std::filesystem::path home_folder(const platform::FolderInputs& inputs)
{
    if (inputs.environment) {
        for (const char* name : {"USERPROFILE", "HOME"}) {
            if (auto value = inputs.environment(name); value && !value->empty()) {
                return core::path_from_utf8(*value);
            }
        }
    }
    return core::path_from_utf8(QDir::homePath().toStdString());
}

std::filesystem::path root_or_home(platform::KnownFolder folder, const platform::FolderInputs& inputs)
{
    if (auto root = platform::known_folder(folder, inputs); root && !root->empty()) {
        return *root;
    }
    return home_folder(inputs);
}

std::filesystem::path documents_folder(std::string_view kind, const platform::FolderInputs& inputs)
{
    return root_or_home(platform::KnownFolder::Public, inputs) / "Documents" / OVELA / core::path_from_utf8(kind);
}

// Creates the folder and a probe file in it, then deletes the probe. False on any file-system refusal.
bool test_write(const std::filesystem::path& out_dir)
{
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    if (ec) {
        return false;
    }
    // Through the replacing write: a link planted at the probe's name is replaced, never written through.
    const std::filesystem::path probe = out_dir / nom_sonde_ecriture();
    if (!core::write_file_atomic(probe, {})) {
        return false;
    }
    return std::filesystem::remove(probe, ec) && !ec;
}

bool allowed_in_file_name(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0xFF)
        || c == U'_' || c == U'-';
}

} // namespace documents_folders_detail

std::filesystem::path _outdir(std::string_view kind, const platform::FolderInputs& inputs)
{
    return documents_folders_detail::documents_folder(kind, inputs);
}

std::filesystem::path default_output_dir(const platform::FolderInputs& inputs)
{
    return documents_folders_detail::documents_folder("Entretiens opioïdes", inputs);
}

std::filesystem::path default_output_dir_fe(const platform::FolderInputs& inputs)
{
    return documents_folders_detail::documents_folder("Entretiens femme enceinte", inputs);
}

std::filesystem::path default_output_dir_angine(const platform::FolderInputs& inputs)
{
    return documents_folders_detail::documents_folder("TROD angine", inputs);
}

std::filesystem::path default_output_dir_cystite(const platform::FolderInputs& inputs)
{
    return documents_folders_detail::documents_folder("TROD cystite", inputs);
}

std::filesystem::path default_output_dir_kit_ccr(const platform::FolderInputs& inputs)
{
    return documents_folders_detail::documents_folder("Kit dépistage colorectal", inputs);
}

std::filesystem::path default_output_dir_bon_grippe(const platform::FolderInputs& inputs)
{
    return documents_folders_detail::documents_folder("Bons vaccination grippe", inputs);
}

std::filesystem::path default_output_dir_bon_vaccin(const platform::FolderInputs& inputs)
{
    return documents_folders_detail::documents_folder("Bons vaccination", inputs);
}

std::filesystem::path dossier_repli(const std::filesystem::path& out_dir, const platform::FolderInputs& inputs)
{
    std::filesystem::path normalised = out_dir.lexically_normal();
    if (!normalised.has_filename()) {
        normalised = normalised.parent_path();
    }
    return documents_folders_detail::root_or_home(platform::KnownFolder::LocalAppData, inputs) / "Velmora"
        / documents_folders_detail::OVELA / normalised.filename();
}

namespace {

// `base` (a known folder, trusted as it is) and the folders `below` it, when each of these is a folder of its own
// and not a link or a junction that could lead the removal elsewhere; nothing otherwise.
std::optional<std::filesystem::path> own_folder_below(std::filesystem::path base,
                                                      std::initializer_list<std::string_view> below)
{
    for (const std::string_view name : below) {
        base /= core::path_from_utf8(name);
        if (core::entry_kind(base) != core::EntryKind::folder) {
            return std::nullopt;
        }
    }
    return base;
}

} // namespace

std::size_t remove_documents_leftovers(const platform::FolderInputs& inputs)
{
    namespace detail = documents_folders_detail;
    std::size_t removed = 0;
    for (const std::optional<std::filesystem::path>& root :
         {own_folder_below(detail::root_or_home(platform::KnownFolder::Public, inputs), {"Documents", detail::OVELA}),
          own_folder_below(detail::root_or_home(platform::KnownFolder::LocalAppData, inputs),
                           {"Velmora", detail::OVELA})}) {
        if (!root) {
            continue;
        }
        std::error_code error;
        std::filesystem::directory_iterator kinds(*root, error);
        for (const std::filesystem::directory_iterator end; !error && kinds != end; kinds.increment(error)) {
            // A kind folder itself, never a link to a folder elsewhere.
            if (core::entry_kind(kinds->path()) == core::EntryKind::folder) {
                removed += core::remove_document_leftovers(kinds->path());
            }
        }
    }
    return removed;
}

std::filesystem::path dossier_ecriture(const std::filesystem::path& out_dir, const platform::FolderInputs& inputs)
{
    if (out_dir.empty()) {
        throw std::invalid_argument("dossier de documents non indiqué");
    }
    if (documents_folders_detail::test_write(out_dir)) {
        return out_dir;
    }
    const std::filesystem::path fallback = dossier_repli(out_dir, inputs);
    std::error_code ec;
    std::filesystem::create_directories(fallback, ec);
    if (ec) {
        throw DocumentFolderError("dossier de documents inaccessible, dossier de repli non créé : " + ec.message());
    }
    return fallback;
}

std::string nom_sonde_ecriture()
{
    const auto thread = std::hash<std::thread::id> {}(std::this_thread::get_id());
    return ".ecriture_" + std::to_string(QCoreApplication::applicationPid()) + "_" + std::to_string(thread) + ".tmp";
}

std::string nom_fichier_fiche(std::string_view prefix, std::string_view nom, std::string_view prenom,
                              const QDateTime& date)
{
    return std::string(prefix) + "_" + detail::_sanitize(nom) + "_" + detail::_sanitize(prenom) + "_"
        + date.toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString() + ".pdf";
}

namespace detail {

std::string _sanitize(std::string_view s)
{
    const QString trimmed = core::python_trimmed(core::qstring(s));
    QString cleaned;
    bool in_run = false;
    for (const char32_t c : trimmed.toUcs4()) {
        if (documents_folders_detail::allowed_in_file_name(c)) {
            cleaned.append(QString::fromUcs4(&c, 1));
            in_run = false;
        } else if (!in_run) {
            cleaned.append(QLatin1Char('_'));
            in_run = true;
        }
    }
    qsizetype begin = 0;
    qsizetype end = cleaned.size();
    while (begin < end && cleaned.at(begin) == QLatin1Char('_')) {
        ++begin;
    }
    while (end > begin && cleaned.at(end - 1) == QLatin1Char('_')) {
        --end;
    }
    const QString result = cleaned.mid(begin, end - begin);
    return result.isEmpty() ? std::string("anonyme") : result.toStdString();
}

} // namespace detail

} // namespace velmora::entretien
