#pragma once

// Where the interview and test sheets are written: one folder per kind of sheet under the public Documents
// folder, used only once a real test write has succeeded in it, else the same kind folder under the user's
// local application data. Also the cleaning that turns a patient's names into parts of a file name.
//
// The roots are read at every call: %PUBLIC% (else the user's home folder) for the documents, %LOCALAPPDATA%
// (else the user's home folder) for the fallback, through the platform's known folders. Every write there, the
// test write's included, holds its folder from the folder the system keeps (core/document_file.h: the public
// documents folder, the local application data), so that a link, a junction or a file at `OVELA`, at `Velmora` or
// at a kind folder's name refuses the folder, never written through.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QDateTime>

#include "platform/folders.h"

namespace velmora::entretien {

// A document folder that cannot be used at all (neither the wanted folder nor its fallback). The message
// names no path: paths of documents may carry a patient's names.
class DocumentFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Default folders of the five classic sheets: <documents root>/Documents/OVELA/<kind folder>. They only
// compute the path.
std::filesystem::path default_output_dir(const platform::FolderInputs& inputs = platform::current_folder_inputs());
std::filesystem::path default_output_dir_fe(const platform::FolderInputs& inputs = platform::current_folder_inputs());
std::filesystem::path default_output_dir_angine(const platform::FolderInputs& inputs
                                                = platform::current_folder_inputs());
std::filesystem::path default_output_dir_cystite(const platform::FolderInputs& inputs
                                                 = platform::current_folder_inputs());
std::filesystem::path default_output_dir_kit_ccr(const platform::FolderInputs& inputs
                                                 = platform::current_folder_inputs());
// The two vaccination vouchers' folders.
std::filesystem::path default_output_dir_bon_grippe(const platform::FolderInputs& inputs
                                                    = platform::current_folder_inputs());
std::filesystem::path default_output_dir_bon_vaccin(const platform::FolderInputs& inputs
                                                    = platform::current_folder_inputs());

// <documents root>/Documents/OVELA/<kind>, for the chronic-care kinds' folders. It only computes the path.
std::filesystem::path _outdir(std::string_view kind,
                              const platform::FolderInputs& inputs = platform::current_folder_inputs());

// The fallback of a folder: <fallback root>/Velmora/OVELA/<last component of the normalised folder>.
std::filesystem::path dossier_repli(const std::filesystem::path& out_dir,
                                    const platform::FolderInputs& inputs = platform::current_folder_inputs());

// The folder to write in, existing: `out_dir` unchanged when a probe file can be created and deleted in it
// (the folder and its parents are created first), else its fallback, created. Throws DocumentFolderError
// when the fallback cannot be created, std::invalid_argument for an empty `out_dir`.
std::filesystem::path dossier_ecriture(const std::filesystem::path& out_dir,
                                       const platform::FolderInputs& inputs = platform::current_folder_inputs());

// What a test does at two moments of the sweep below, for each kind folder (its path): before the folder is held,
// and once it is held, before it is listed.
struct DocumentsSweepHooks {
    std::function<void(const std::filesystem::path& kind_folder)> before_holding {};
    std::function<void(const std::filesystem::path& kind_folder)> before_listing {};
};

// Removes the leftovers of document writes cut short by a kill ("<document>.pdf.tmp", core::is_document_leftover)
// and of test writes (an empty file of a probe's name, is_probe_name) from every kind folder of both documents roots
// (<documents root>/Documents/OVELA/*, <fallback root>/Velmora/OVELA/*); how many were removed. Each root and kind
// folder is held (platform/held_folder.h) from the folder the writers hold it from (the public documents folder, the
// local application data, trusted as they stand), never made, and listed and emptied from its own handle: a folder
// below it that is a link, or is exchanged for one meanwhile, is passed over, and nothing of the folder a link leads
// to is removed. A write still in flight (another copy of the program) keeps its temporary file. A name that is no text
// is passed over. Meant for the program's start, before any document is written. Never throws but std::bad_alloc.
std::size_t remove_documents_leftovers(const platform::FolderInputs& inputs = platform::current_folder_inputs(),
                                       const DocumentsSweepHooks& hooks = {});

// Name of the probe file of the calling thread: ".ecriture_<pid>_<thread>.tmp".
std::string nom_sonde_ecriture();
// Whether `name` is a probe file's (".ecriture_<digits>_<digits>.tmp") or its replacing write's temporary file's
// (".ecriture_<digits>_<digits>.<16 hexadecimal digits>.tmp.tmp"): what a start killed during its test write
// leaves in a kind folder, which remove_documents_leftovers removes when it is empty.
bool is_probe_name(std::string_view name);

// "<prefix>_<nom>_<prenom>_<YYYYmmdd_HHMMSS>.pdf", both names cleaned by `_sanitize`.
std::string nom_fichier_fiche(std::string_view prefix, std::string_view nom, std::string_view prenom,
                              const QDateTime& date);

namespace detail {

// A text usable as part of a file name: trimmed; every run of characters other than 0-9, A-Z, a-z, U+00C0 to
// U+00FF, "_" and "-" becomes one "_"; "_" removed at both ends; "anonyme" when nothing is left.
std::string _sanitize(std::string_view s);

} // namespace detail

} // namespace velmora::entretien
