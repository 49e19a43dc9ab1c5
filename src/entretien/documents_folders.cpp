#include "entretien/documents_folders.h"

#include "core/atomic_write.h"
#include "core/document_file.h"
#include "core/document_write.h"
#include "core/entry_kind.h"
#include "core/error_text.h"
#include "core/files.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "platform/held_folder.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace velmora::entretien {

namespace documents_folders_detail {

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

// The two folders the system keeps that the documents are held from (core/document_file.h), each the root of its
// documents: the public documents folder, and the local application data for the fallback.
std::filesystem::path public_documents(const platform::FolderInputs& inputs)
{
    return root_or_home(platform::KnownFolder::Public, inputs) / core::path_from_utf8(core::PUBLIC_DOCUMENTS_FOLDER);
}

std::filesystem::path local_application_data(const platform::FolderInputs& inputs)
{
    return root_or_home(platform::KnownFolder::LocalAppData, inputs);
}

std::filesystem::path documents_folder(std::string_view kind, const platform::FolderInputs& inputs)
{
    return public_documents(inputs) / core::path_from_utf8(core::DOCUMENTS_FOLDER) / core::path_from_utf8(kind);
}

// Creates the folder and a probe file in it, then deletes the probe. False on any file-system refusal.
bool test_write(const std::filesystem::path& out_dir)
{
    // Through the replacing write, in the kind folder held as a document's is (core/document_file.h: a link, a
    // junction or a file at the kind folder's name or at `OVELA` refused, never written through: the fallback folder
    // is taken instead): a link planted at the probe's name is replaced, never written through, and what a kill
    // leaves of the probe (its temporary file, or the probe itself) the next start removes
    // (remove_documents_leftovers). A probe already gone (another session's start swept it) was written all the same.
    const core::FileUnder probe = core::document_file(out_dir / core::path_from_utf8(nom_sonde_ecriture()));
    if (!core::write_file_atomic(probe, {})) {
        return false;
    }
    static_cast<void>(core::remove_file(probe));
    return true;
}

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool allowed_in_file_name(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0xFF)
        || c == U'_' || c == U'-';
}

} // namespace documents_folders_detail

bool is_probe_name(std::string_view name)
{
    constexpr std::string_view PREFIX = ".ecriture_";
    constexpr std::string_view SUFFIX = ".tmp";
    // The replacing write's temporary file of the probe: ".<16 hexadecimal digits>.tmp" after the probe's stem.
    constexpr std::size_t FRESH_PART = 1 + 16 + SUFFIX.size();
    if (!name.starts_with(PREFIX) || !name.ends_with(SUFFIX)) {
        return false;
    }
    std::string_view numbers = name.substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
    if (const std::size_t dot = numbers.find('.'); dot != std::string_view::npos) {
        if (numbers.size() - dot != FRESH_PART || !core::is_fresh_temporary_name(name)) {
            return false;
        }
        numbers = numbers.substr(0, dot);
    }
    const std::size_t separator = numbers.find('_');
    return separator != std::string_view::npos && documents_folders_detail::all_digits(numbers.substr(0, separator))
        && documents_folders_detail::all_digits(numbers.substr(separator + 1));
}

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
    return documents_folders_detail::local_application_data(inputs) / core::path_from_utf8(core::PROGRAM_FOLDER)
        / core::path_from_utf8(core::DOCUMENTS_FOLDER) / normalised.filename();
}

namespace {

// The leftovers of one kind folder, held, listed and emptied from its own handle.
std::size_t remove_kind_leftovers(const platform::HeldFolder& kind)
{
    return platform::remove_leftover_files(kind, [&kind](const platform::FolderEntry& entry) {
        if (is_probe_name(entry.name)) {
            return kind.read_start(entry.name, 1) == std::string(); // the probe is empty: a file with bytes is not one
        }
        if (!entry.name.ends_with(core::DOCUMENT_LEFTOVER_SUFFIX)) {
            return false; // a document, or another program's file: not even opened
        }
        const auto first_bytes = kind.read_start(entry.name, core::DOCUMENT_LEFTOVER_START_BYTES);
        return first_bytes && core::is_document_leftover(entry.name, true, *first_bytes);
    });
}

// The leftovers of every kind folder of one documents root, `base` (the folder the system keeps that the writers
// hold the documents from, trusted as it is) and the folders `below` it, each a folder of its own and never a link
// or a junction that could lead the removal elsewhere, as the writers check them.
std::size_t remove_root_leftovers(const std::filesystem::path& base, std::initializer_list<std::string_view> below,
                                  const DocumentsSweepHooks& hooks)
{
    std::filesystem::path root = base;
    for (const std::string_view name : below) {
        root /= core::path_from_utf8(name);
    }
    std::unique_ptr<platform::HeldFolder> held;
    std::vector<platform::FolderEntry> kinds;
    try {
        held = platform::hold_folder(root, below.size(), platform::FolderMaking::existing_only);
        kinds = held->list();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return 0; // no such root, one that is a link or lies below one, or one that cannot be listed
    }
    std::size_t removed = 0;
    for (const platform::FolderEntry& kind : kinds) {
        if (!kind.faithful || kind.kind != core::EntryKind::folder) {
            continue;
        }
        const std::filesystem::path kind_path = root / core::path_from_utf8(kind.name);
        try {
            if (hooks.before_holding) {
                hooks.before_holding(kind_path);
            }
            const std::unique_ptr<platform::HeldFolder> kind_folder = held->hold_subfolder(kind.name);
            if (hooks.before_listing) {
                hooks.before_listing(kind_path);
            }
            removed += remove_kind_leftovers(*kind_folder);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // A kind folder turned into a link, or gone: passed over.
        }
    }
    return removed;
}

} // namespace

std::size_t remove_documents_leftovers(const platform::FolderInputs& inputs, const DocumentsSweepHooks& hooks)
{
    namespace detail = documents_folders_detail;
    return remove_root_leftovers(detail::public_documents(inputs), {core::DOCUMENTS_FOLDER}, hooks)
        + remove_root_leftovers(detail::local_application_data(inputs), {core::PROGRAM_FOLDER, core::DOCUMENTS_FOLDER},
                                hooks);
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
    // Made as a document's folder is, held from the local application data: never through a link at its name or at
    // `Velmora` or `OVELA` above it (refused).
    const core::WriteFolder made = core::hold_write_folder(core::document_file(fallback / "."));
    if (!made.folder) {
        throw DocumentFolderError("dossier de documents inaccessible, dossier de repli non créé : "
                                  + core::error_text(made.error));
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
