#pragma once

// Showing and printing a written sheet so that the pharmacist always ends up in front of it:
// - opening: the file's default action, else Microsoft Edge found through its App Paths entry and its usual
//   folders, else Explorer with the file selected and a warning box saying so;
// - printing: the "print" verb on the default printer only when that printer is a real A4 printer (neither
//   virtual nor the counter's receipt printer nor a name carrying a receipt-printer word); otherwise, and when
//   the verb fails, the sheet is opened instead and the pharmacist picks the printer in the reader.
//
// Called on the GUI thread after a panel has written its PDF. Nothing here throws. Log lines carry the shell's
// error, never the file's name or path.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/shell_files.h"

class QObject;

namespace velmora::entretien {

// What the cascade needs of the workstation; every member may be left empty (that step then finds nothing).
struct PdfOuvertureHooks {
    std::shared_ptr<platform::ShellFiles> shell{};
    std::shared_ptr<const platform::Registry> registry{};
    // Roots of Edge's usual folders (ProgramFiles(x86), ProgramFiles, LOCALAPPDATA) and the data folder
    // holding the settings file.
    platform::FolderInputs folders{};
    // GetDefaultPrinter: nothing when there is none or it cannot be read. May throw.
    std::function<std::optional<std::string>()> imprimante_par_defaut{};
    // The modal warning box "PDF enregistré" for `path`, over `parent`; empty where no window can be shown.
    std::function<void(const std::string& path, QObject* parent)> signaler_pdf_non_ouvert{};
};

// The workstation's own facilities (simulated desk, recorded shell, desk spooler) without a warning box; the
// widget layer adds the box.
PdfOuvertureHooks pdf_hooks_poste();

// True when a reader took the PDF (default action or Edge); false after the last resort.
bool open_path(const std::string& path, QObject* parent, const PdfOuvertureHooks& hooks);
// True when the PDF went to the print verb; otherwise what open_path answers.
bool print_path(const std::string& path, QObject* parent, const PdfOuvertureHooks& hooks);

// Whether the printer `nom` may receive an A4 sheet; `ticket_poste` is the counter's receipt printer ("" when
// none). Pure.
bool imprimante_a4_sure(std::string_view nom, std::string_view ticket_poste = {});

namespace detail {

// The first Edge executable that exists: App Paths under HKLM then HKCU, then the three usual folders.
std::optional<std::string> _chemin_edge(const PdfOuvertureHooks& hooks);
// Explorer on the file's folder with the file selected; errors ignored.
void _montrer_dans_dossier(const std::string& path, const PdfOuvertureHooks& hooks);
// The default printer's name, "" when none or unreadable.
std::string _imprimante_par_defaut(const PdfOuvertureHooks& hooks);
// `printer_name` as stored in the settings file (plain UTF-8 JSON; a byte-order mark reads as unreadable),
// "" when absent, empty or unreadable.
std::string _imprimante_ticket_du_poste(const PdfOuvertureHooks& hooks);
// A Windows path with "/" turned into "\" and redundant separators, "." and ".." collapsed (ntpath.normpath).
std::string chemin_windows_normalise(std::string_view path);

} // namespace detail

} // namespace velmora::entretien
