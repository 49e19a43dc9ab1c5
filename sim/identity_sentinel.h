#pragma once
// The check that the simulated patient's identity went only where it goes by design (ARCHITECTURE.md, "Where a
// patient's identity goes"). Her name, first name, birth date and NIR, in every form `identity_forms` matches, in
// every reading `text_readings` makes of the bytes (encodings, escapes, compressed streams, PDF strings), must
// appear:
// - in no file under the folders given, neither in its contents nor in its name or the names of the folders that
//   hold it, but the documents the design writes in the patient documents folders: their contents are skipped and
//   their names checked against the design's rule (a sheet's or form's name carries her name and first name only, a
//   voucher's nothing); any other file there is looked into whole; a posology label's page may carry her name and
//   first name; of the desk file, only the registry is the counter's;
// - in no text given (the program's output);
// - in no field of a request a server received but those that carry it by design (see identity_routes), and there
//   only the parts of the identity that field carries; her fingerprints in no request but the health-data server's.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_server.h"
#include "sim/identity_forms.h"
#include "sim/scenario.h"

namespace velmora::sim {

// The largest file looked into at once: above every file the program keeps (logs, caches, documents). A larger one
// is looked into a piece at a time (LOOKED_INTO_PIECE_BYTES, each with the last LOOKED_INTO_OVERLAP_BYTES of the
// one before).
inline constexpr std::size_t LOOKED_INTO_MAX_BYTES = std::size_t {256} << 20U;
inline constexpr std::size_t LOOKED_INTO_PIECE_BYTES = std::size_t {8} << 20U;
inline constexpr std::size_t LOOKED_INTO_OVERLAP_BYTES = std::size_t {64} << 10U;

class IdentitySentinel {
public:
    // The fingerprints looked for are those made with `pharmacy_number` (the station's).
    explicit IdentitySentinel(const SimPatient& patient, const std::string& pharmacy_number = {});

    // Each part of the identity but `allowed` found in some reading of `bytes`, as
    // "<where> holds her <part> "<text>"" (with " (read as <how>)" when found in a reading other than the bytes).
    std::vector<std::string> leaks_in(const std::string& where, std::string_view bytes,
                                      const std::vector<IdentityPart>& allowed = {}) const;

private:
    IdentityForms forms_;
};

// Whether `file` is a document the design writes in a patient documents folder: a PDF named as the sheets, forms
// and vouchers are ("..._<yyyyMMdd>_<HHmmss>.pdf", "..._<n>.pdf" after a name already taken), right in a kind
// folder of one of `documents_folders`.
bool is_design_document(const std::filesystem::path& file, const std::vector<std::filesystem::path>& documents_folders);
// What a design document's name may carry: a voucher's ("bon_grippe_...", "bon_vaccin_...") nothing, another's the
// patient's name and first name.
std::vector<IdentityPart> allowed_in_document_name(const std::filesystem::path& file);

// What a page a printer's device context drew may carry (its job told beside it): a posology label's her name and
// first name (never her birth date), another's nothing.
std::vector<IdentityPart> allowed_in_spooled_page(const std::filesystem::path& page);

struct SentinelInputs {
    std::vector<std::filesystem::path> folders {};
    // The patient documents folders, under `folders`.
    std::vector<std::filesystem::path> documents_folders {};
    // Files that are not the program's (the simulation's own inputs); when empty, none.
    std::function<bool(const std::filesystem::path&)> not_the_program_s {};
    std::vector<std::pair<std::string, std::string>> texts {}; // (where, text)
    std::vector<std::pair<std::string, fakes::RecordedRequest>> requests {}; // (server, request)
    // The station's pharmacy number, with which the counter makes her fingerprints.
    std::string pharmacy_number {};
    // The desk file: the simulation's input but for its registry, which holds the values the counter writes there.
    std::filesystem::path desk_file {};
    // Files up to this size are looked into at once, larger ones a piece at a time (see LOOKED_INTO_MAX_BYTES).
    std::size_t whole_max_bytes = LOOKED_INTO_MAX_BYTES;
    // The files already looked into whole as they are now, with this judgement (the session's watch, as the counter
    // wrote them): not read again. None when empty.
    std::function<bool(const std::filesystem::path&)> looked_into_as_is {};
    // Asked before each entry of the folders and after each piece of a file read (an interrupt): once true, the
    // folders are read no further, what was not read left unchecked (the caller tells it so). Never when empty.
    std::function<bool()> stop {};
};

// What an entry under `inputs.folders` holds that must not be there, its contents (`bytes`, all or a piece of them)
// or its name (when `name`), judged as identity_leaks judges the folders: the simulation's inputs left alone (the
// desk file's registry checked), a design document's contents skipped and its name held to allowed_in_document_name,
// a spooled page held to allowed_in_spooled_page.
std::vector<std::string> entry_leaks(const IdentitySentinel& sentinel, const SentinelInputs& inputs,
                                     const std::filesystem::path& entry, bool name, std::string_view bytes);

// The look of a watch over the folders of `policy` (the session) while the counter runs: what entry_leaks finds there
// for each patient of `sentinels` (which outlive it).
std::function<std::vector<std::string>(const std::filesystem::path& entry, bool name, std::string_view bytes)>
session_look(std::vector<const IdentitySentinel*> sentinels, SentinelInputs policy);

// Each place where a part of the identity was found where it must not be; empty when none.
std::vector<std::string> identity_leaks(const SimPatient& patient, const SentinelInputs& inputs);

} // namespace velmora::sim
