#include "sim/identity_sentinel.h"

#include <algorithm>
#include <cstddef>

#include <QString>

#include "core/files.h"

namespace velmora::sim {

namespace {

// The largest file looked into: above every file the program keeps (logs, caches, documents).
constexpr std::size_t LOOKED_INTO_MAX_BYTES = std::size_t {256} << 20U;

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// The mark's UTF-16 bytes, little-endian (Windows' own text files) or big-endian.
std::string utf16_bytes(const std::string& mark, bool little_endian)
{
    std::string bytes;
    for (const char16_t unit : QString::fromUtf8(mark.data(), static_cast<qsizetype>(mark.size())).toStdU16String()) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += little_endian ? low : high;
        bytes += little_endian ? high : low;
    }
    return bytes;
}

void look_into(const std::string& where, const std::string& text, const std::vector<std::string>& marks,
               std::vector<std::string>& leaks)
{
    // Lowering the ASCII bytes lowers the ASCII letters of UTF-16 texts as well.
    const std::string haystack = lowered(text);
    for (const std::string& mark : marks) {
        if (mark.empty()) {
            continue;
        }
        if (haystack.find(mark) != std::string::npos) {
            leaks.push_back(where + " holds \"" + mark + "\"");
        } else if (haystack.find(utf16_bytes(mark, true)) != std::string::npos
                   || haystack.find(utf16_bytes(mark, false)) != std::string::npos) {
            leaks.push_back(where + " holds \"" + mark + "\" in UTF-16");
        }
    }
}

bool is_under(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const auto rest = path.lexically_relative(folder);
    return !rest.empty() && *rest.begin() != "..";
}

std::string request_text(const fakes::RecordedRequest& request)
{
    std::string text = request.method + " " + request.target + "\n";
    for (const auto& [name, value] : request.headers) {
        text += name + ": " + value + "\n";
    }
    text += request.body;
    for (const auto& part : request.parts) {
        text += "\n" + part.name + " " + part.file_name + " " + part.content;
    }
    // Query values decoded as well: a mark sent percent-encoded is still sent.
    for (const auto& [name, value] : request.query) {
        text += "\n" + name + "=" + value;
    }
    return text;
}

} // namespace

std::vector<std::string> identity_marks(const SimPatient& patient)
{
    std::vector<std::string> marks{lowered(patient.nom),
                                   lowered(patient.prenom), patient.dob};
    // JJ/MM/AAAA -> AAAA-MM-JJ, JJMMAAAA, AAAAMMJJ.
    if (patient.dob.size() == 10 && patient.dob[2] == '/' && patient.dob[5] == '/') {
        const std::string day = patient.dob.substr(0, 2);
        const std::string month = patient.dob.substr(3, 2);
        const std::string year = patient.dob.substr(6, 4);
        marks.push_back(year + "-" + month + "-" + day);
        marks.push_back(day + month + year);
        marks.push_back(year + month + day);
    }
    return marks;
}

std::vector<std::string> identity_leaks(const SimPatient& patient, const SentinelInputs& inputs)
{
    const std::vector<std::string> marks = identity_marks(patient);
    std::vector<std::string> leaks;
    const auto is_document = [&inputs](const std::filesystem::path& path) {
        return std::any_of(inputs.documents_folders.begin(), inputs.documents_folders.end(),
                           [&path](const std::filesystem::path& folder) { return is_under(path, folder); });
    };
    for (const auto& folder : inputs.folders) {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            const std::filesystem::path& path = it->path();
            if (is_document(path) || (inputs.not_the_program_s && inputs.not_the_program_s(path))) {
                continue;
            }
            // The name of every file and folder, from the folder checked down.
            look_into("the name of " + path.string(), path.lexically_relative(folder).generic_string(), marks, leaks);
            if (!it->is_regular_file(error)) {
                continue;
            }
            if (const auto bytes = core::read_file_bytes(path, LOOKED_INTO_MAX_BYTES)) {
                look_into(path.string(), *bytes, marks, leaks);
            }
        }
    }
    for (const auto& [where, text] : inputs.texts) {
        look_into(where, text, marks, leaks);
    }
    for (const auto& [server, request] : inputs.requests) {
        const std::pair<std::string, std::string> route{server, request.path};
        if (std::find(inputs.identity_routes.begin(), inputs.identity_routes.end(), route)
            != inputs.identity_routes.end()) {
            continue;
        }
        look_into(server + " " + request.method + " " + request.path,
                                            request_text(request), marks, leaks);
    }
    return leaks;
}

} // namespace velmora::sim
