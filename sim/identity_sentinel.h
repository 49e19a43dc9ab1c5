#pragma once
// The check that the simulated patient's identity went only where it goes by design: the name, the first name
// and the birth date (in the forms a program writes it: JJ/MM/AAAA, AAAA-MM-JJ, JJMMAAAA, AAAAMMJJ) must appear
// in no file under the folders given (neither in its contents nor in its name or the names of the folders that
// hold it), in no text of the program's output, and in no request (URL, headers, body) that the main or
// health-data server received, written in UTF-8 or in UTF-16 (either byte order). Names compare without regard
// to case. The places where the identity goes by design are left out: the patient documents' folders (contents
// and names) and the requests to the routes that carry it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_server.h"
#include "sim/scenario.h"

namespace velmora::sim {

// The texts that must not appear, lower-cased.
std::vector<std::string> identity_marks(const SimPatient& patient);

struct SentinelInputs {
    std::vector<std::filesystem::path> folders{};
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
