#pragma once
// The check that the simulated patient's identity went only where it goes by design: her name and first name (in
// any case, accents folded: "LEFÈVRE", "Lefèvre" and "lefevre" alike), her birth date in the forms a program or
// RarAzuvuv's screens write it (JJ/MM/AAAA, JJ-MM-AAAA, JJ.MM.AAAA, JJ/MM/AA, AAAA-MM-JJ, JJMMAAAA, AAAAMMJJ) and
// her NIR when she has one (its thirteen digits, packed or grouped with blanks as the card shows them, the key
// after them or not) must appear in no file under the folders given (neither in its contents nor in its name or
// the names of the folders that hold it), in no other file given, in no text of the program's output, and in no
// request (URL, headers, body) that the main or health-data server received, written in UTF-8, Windows-1252 or
// UTF-16 (either byte order). The places where the identity goes by design are left out: the patient documents'
// folders (contents and names) and the requests to the routes that carry it.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_server.h"
#include "sim/scenario.h"

namespace velmora::sim {

// The texts that must not appear, lower-cased and accents folded (ASCII).
std::vector<std::string> identity_marks(const SimPatient& patient);

// `bytes` lower-cased with the accented Latin letters folded to their base letter, read as UTF-8 (a byte that is
// no part of a UTF-8 letter read as Windows-1252); other bytes kept.
std::string folded(std::string_view bytes);

struct SentinelInputs {
    std::vector<std::filesystem::path> folders{};
    // Files looked into one by one (name and contents): those changed outside the session.
    std::vector<std::filesystem::path> files {};
    // Folders under `folders` whose files hold the identity by design: the patient documents.
    std::vector<std::filesystem::path> documents_folders{};
    // Files that are not the program's (the simulation's own inputs); when empty, none.
    std::function<bool(const std::filesystem::path&)> not_the_program_s{};
    // (server, path) of the routes that carry the identity by design.
    std::vector<std::pair<std::string, std::string>> identity_routes{};
    std::vector<std::pair<std::string, std::string>> texts{};   // (where, text)
    std::vector<std::pair<std::string, fakes::RecordedRequest>> requests{};  // (server, request)
};

// Each place where a mark was found: "<file or server> holds <which mark>"; empty when none.
std::vector<std::string> identity_leaks(const SimPatient& patient, const SentinelInputs& inputs);

} // namespace velmora::sim
