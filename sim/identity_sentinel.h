#pragma once
// The check that the simulated patient's identity stayed in the counter's memory: the name, the first name and
// the birth date (in the forms a program writes it: JJ/MM/AAAA, AAAA-MM-JJ, JJMMAAAA, AAAAMMJJ) must appear in
// no file under the folders given, in no text of the program's output, and in no request (URL, headers, body)
// that the main or health-data server received, written in UTF-8 or in UTF-16 (either byte order). Names
// compare without regard to case.
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_server.h"
#include "sim/scenario.h"

namespace velmora::sim {

// The texts that must not appear, lower-cased.
std::vector<std::string> identity_marks(const SimPatient& patient);

struct SentinelInputs {
    std::vector<std::filesystem::path> folders{};
    std::vector<std::pair<std::string, std::string>> texts{};   // (where, text)
    std::vector<std::pair<std::string, fakes::RecordedRequest>> requests{};  // (server, request)
};

// Each place where a mark was found: "<file or server> holds <which mark>"; empty when none.
std::vector<std::string> identity_leaks(const SimPatient& patient, const SentinelInputs& inputs);

} // namespace velmora::sim
