#include "sim/identity_sentinel.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include <QString>

#include "core/files.h"

namespace velmora::sim {

namespace {

// The largest file looked into: above every file the program keeps (logs, caches, documents).
constexpr std::size_t LOOKED_INTO_MAX_BYTES = std::size_t {256} << 20U;

constexpr char32_t LATIN_FIRST = 0xC0;
constexpr char32_t LATIN_END = 0x180;

char lower_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The lower-case base letters of the Latin-1 Supplement and Latin Extended-A letters (U+00C0 to U+017F), from
// their canonical decomposition; the ligatures spelt out; empty for the others (signs, letters without a base).
const std::array<std::string, LATIN_END - LATIN_FIRST>& latin_bases()
{
    static const std::array<std::string, LATIN_END - LATIN_FIRST> bases = [] {
        std::array<std::string, LATIN_END - LATIN_FIRST> table {};
        for (char32_t code = LATIN_FIRST; code < LATIN_END; ++code) {
            const QChar letter(static_cast<char16_t>(code));
            const QString decomposed = letter.decomposition();
            const QChar base = decomposed.isEmpty() ? QChar() : decomposed.front();
            if (base.unicode() < 0x80 && base.isLetter()) {
                table[code - LATIN_FIRST] = std::string(1, lower_ascii(static_cast<char>(base.unicode())));
            }
        }
        table[U'Æ' - LATIN_FIRST] = table[U'æ' - LATIN_FIRST] = "ae";
        table[U'Œ' - LATIN_FIRST] = table[U'œ' - LATIN_FIRST] = "oe";
        table[U'ß' - LATIN_FIRST] = "ss";
        return table;
    }();
    return bases;
}

std::string_view latin_base(char32_t code)
{
    return code >= LATIN_FIRST && code < LATIN_END ? std::string_view(latin_bases()[code - LATIN_FIRST])
                                                   : std::string_view();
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
    // Lowering the ASCII bytes lowers the ASCII letters of UTF-16 texts as well, and folding Windows-1252's
    // letters folds those of the Latin-1 range of UTF-16 little-endian texts.
    const std::string haystack = folded(text);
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

std::string folded(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            out += lower_ascii(bytes[i]);
            ++i;
            continue;
        }
        // A two-byte UTF-8 letter of the Latin ranges.
        if ((byte & 0xE0U) == 0xC0U && i + 1 < bytes.size()
            && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0U) == 0x80U) {
            const char32_t code = ((byte & 0x1FU) << 6U) | (static_cast<unsigned char>(bytes[i + 1]) & 0x3FU);
            const std::string_view base = latin_base(code);
            out += base.empty() ? bytes.substr(i, 2) : base;
            i += 2;
            continue;
        }
        // Another UTF-8 character of three or four bytes, kept whole.
        const std::size_t length = (byte & 0xF0U) == 0xE0U ? 3 : (byte & 0xF8U) == 0xF0U ? 4 : 0;
        const auto continues = [&bytes, i, length] {
            for (std::size_t k = 1; k < length; ++k) {
                if (i + k >= bytes.size() || (static_cast<unsigned char>(bytes[i + k]) & 0xC0U) != 0x80U) {
                    return false;
                }
            }
            return length > 0;
        };
        if (continues()) {
            out += bytes.substr(i, length);
            i += length;
            continue;
        }
        // A Windows-1252 letter (its upper half is Latin-1's, but for the ligatures).
        const std::string_view base = byte == 0x8C || byte == 0x9C ? std::string_view("oe") : latin_base(byte);
        if (base.empty()) {
            out += bytes[i];
        } else {
            out += base;
        }
        ++i;
    }
    return out;
}

std::vector<std::string> identity_marks(const SimPatient& patient)
{
    std::vector<std::string> marks {folded(patient.nom), folded(patient.prenom), patient.dob};
    // JJ/MM/AAAA -> JJ-MM-AAAA, JJ.MM.AAAA, JJ/MM/AA, AAAA-MM-JJ, JJMMAAAA, AAAAMMJJ.
    if (patient.dob.size() == 10 && patient.dob[2] == '/' && patient.dob[5] == '/') {
        const std::string day = patient.dob.substr(0, 2);
        const std::string month = patient.dob.substr(3, 2);
        const std::string year = patient.dob.substr(6, 4);
        marks.push_back(day + "-" + month + "-" + year);
        marks.push_back(day + "." + month + "." + year);
        marks.push_back(day + "/" + month + "/" + year.substr(2));
        marks.push_back(year + "-" + month + "-" + day);
        marks.push_back(day + month + year);
        marks.push_back(year + month + day);
    }
    // The NIR's thirteen digits (the key after them or not), packed and grouped as on the card: 2 61 09 26 362 123.
    std::string nir;
    for (const char c : patient.assurance.is_object() ? patient.assurance.value("nir", std::string()) : std::string()) {
        if (c >= '0' && c <= '9') {
            nir += c;
        }
    }
    if (nir.size() >= 13) {
        const std::string body = nir.substr(0, 13);
        marks.push_back(body);
        marks.push_back(body.substr(0, 1) + " " + body.substr(1, 2) + " " + body.substr(3, 2) + " " + body.substr(5, 2)
                        + " " + body.substr(7, 3) + " " + body.substr(10, 3));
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
    for (const auto& file : inputs.files) {
        look_into("the name of " + file.string(), file.filename().string(), marks, leaks);
        if (const auto bytes = core::read_file_bytes(file, LOOKED_INTO_MAX_BYTES)) {
            look_into(file.string(), *bytes, marks, leaks);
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
