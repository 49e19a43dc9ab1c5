/*
 * Searches files, texts and recorded requests for a patient's identity and returns one message for
 * each part found where it is not allowed. IdentitySentinel::leaks_in does the matching; the code
 * around it decides what to hand it and with which allowed parts. identity_leaks walks the
 * folders, then goes through the texts and the requests. Names and file contents both pass through
 * entry_leaks, which session_look also calls, so a running watch and the final check judge an
 * entry alike. An empty allowed list is the strict case, and lookups that fail fall back to it.
 */
#include "sim/identity_sentinel.h"

#include <algorithm>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QString>

#include "core/files.h"
#include "core/json_read.h"
#include "sim/extended_attributes.h"
#include "sim/file_pieces.h"
#include "sim/identity_routes.h"
#include "sim/text_readings.h"

namespace velmora::sim {

namespace {

constexpr std::string_view VOUCHER_PREFIXES[] = {"bon_grippe_", "bon_vaccin_"};
// The print job of the posology labels (trevalix/label_device.h), which carry her name and first name by design.
constexpr const char* LABEL_JOB_NAME = "Velmora posologie";

// Compares the paths as written, without resolving links. Relative to /a, /a/b/c gives b/c and is
// inside; /a itself gives "." and /x gives "../x", both outside. An empty result means no relative
// path could be made.
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const auto rest = path.lexically_relative(folder);
    return !rest.empty() && *rest.begin() != ".." && *rest.begin() != ".";
}

bool allowed(IdentityPart part, const std::vector<IdentityPart>& parts)
{
    return std::find(parts.begin(), parts.end(), part) != parts.end();
}

// What a file under the folders holds, read at once up to `inputs.whole_max_bytes`, else a piece at a time (each
// piece with the end of the one before, so a form cut in two is seen whole, `inputs.stop` asked after each), its
// holes skipped, each place told once.
std::vector<std::string> file_leaks(const IdentitySentinel& sentinel, const SentinelInputs& inputs,
                                    const std::filesystem::path& path)
{
    // The entry may have changed since the walk looked at it: O_NOFOLLOW refuses a link put in its
    // place, and O_NONBLOCK keeps a FIFO from blocking the open. A file that cannot be opened
    // gives an empty list.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat status { };
    // When fstat fails the size is unknown, so the file is read a piece at a time.
    const bool whole = fstat(fd, &status) == 0 && static_cast<std::uintmax_t>(status.st_size) <= inputs.whole_max_bytes;
    std::vector<std::string> leaks;
    each_file_piece(
        fd, whole ? inputs.whole_max_bytes : LOOKED_INTO_PIECE_BYTES, LOOKED_INTO_OVERLAP_BYTES,
        [&inputs] { return inputs.stop && inputs.stop(); },
        [&](std::string_view piece) {
            for (std::string& leak : entry_leaks(sentinel, inputs, path, false, piece)) {
                // "<where> holds her <part>": once, whatever piece shows it.
                const std::string place = leak.substr(0, leak.find(" \""));
                // The matched text is left out of the comparison, since two pieces may show the
                // same part in different forms. The quote is put back so that a place which merely
                // begins another is not taken for it.
                if (std::none_of(leaks.begin(), leaks.end(),
                                 [&place](const std::string& told) { return told.starts_with(place + " \""); })) {
                    leaks.push_back(std::move(leak));
                }
            }
        });
    close(fd);
    return leaks;
}

} // namespace

IdentitySentinel::IdentitySentinel(const SimPatient& patient, const std::string& pharmacy_number)
    : forms_(patient, pharmacy_number)
{ }

std::vector<std::string> IdentitySentinel::leaks_in(const std::string& where, std::string_view bytes,
                                                    const std::vector<IdentityPart>& allowed_parts) const
{
    std::vector<std::string> leaks;
    std::set<IdentityPart> reported;
    for (const TextReading& reading : text_readings(bytes)) {
        for (const IdentityFound& found : forms_.find(folded(reading.text))) {
            // An allowed part is dropped before it is recorded. Any other is told once, from the
            // first reading that shows it: a NIR found both in the bytes and in a later decoded
            // reading gives one message.
            if (allowed(found.part, allowed_parts) || !reported.insert(found.part).second) {
                continue;
            }
            leaks.push_back(where + " holds her " + std::string(part_label(found.part)) + " \"" + found.text + "\""
                            + (reading.how.empty() ? "" : " (read as " + reading.how + ")"));
        }
    }
    return leaks;
}

bool is_design_document(const std::filesystem::path& file, const std::vector<std::filesystem::path>& documents_folders)
{
    // The document, or the draft it is written to before it takes its name (`<stem>.<16 hex digits>.pdf.tmp`).
    static const QRegularExpression DOCUMENT_NAME(
        QStringLiteral("^.+_[0-9]{8}_[0-9]{6}(_[0-9]+)?(\\.pdf|\\.[0-9a-f]{16}\\.pdf\\.tmp)$"));
    return std::any_of(documents_folders.begin(), documents_folders.end(),
                       [&file](const std::filesystem::path& folder) {
                           const auto rest = file.lexically_relative(folder);
                           // With a folder /d, /d/k/x_20240131_093000.pdf leaves two components
                           // and matches, while /d/x_20240131_093000.pdf leaves one and does not.
                           // is_inside is still needed, because "../x" has two components as well.
                           return is_inside(file, folder) && std::distance(rest.begin(), rest.end()) == 2
                               && DOCUMENT_NAME.match(QString::fromStdString(file.filename().string())).hasMatch();
                       });
}

std::vector<IdentityPart> allowed_in_document_name(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    const bool voucher = std::any_of(std::begin(VOUCHER_PREFIXES), std::end(VOUCHER_PREFIXES),
                                     [&name](std::string_view prefix) { return name.starts_with(prefix); });
    return voucher ? std::vector<IdentityPart> {}
                   : std::vector<IdentityPart> {IdentityPart::name, IdentityPart::first_name};
}

std::vector<IdentityPart> allowed_in_spooled_page(const std::filesystem::path& page)
{
    // A page a printer's device context drew: spool/<printer>/gdi/<job>-<page>.png, its job in <job>.dc.json.
    const std::string file = page.filename().string();
    // The job is what stands before the first dash: "12-3.png" leads to "12.dc.json" in the same
    // folder.
    const std::size_t dash = file.find('-');
    if (page.parent_path().filename() != "gdi" || page.extension() != ".png" || dash == std::string::npos) {
        return {};
    }
    const auto job = core::read_file_bytes(page.parent_path() / (file.substr(0, dash) + ".dc.json"));
    const nlohmann::json calls = job ? core::parse_json(*job) : nlohmann::json();
    // A job file that is absent or has no list of calls proves nothing about the page, so nothing
    // is allowed on it.
    if (!calls.is_object() || !calls.contains("calls") || !calls["calls"].is_array()) {
        return {};
    }
    for (const auto& call : calls["calls"]) {
        if (call.is_object() && call.value("call", "") == "start_doc" && call.value("document", "") == LABEL_JOB_NAME) {
            return {IdentityPart::name, IdentityPart::first_name};
        }
    }
    return {};
}

std::vector<std::string> entry_leaks(const IdentitySentinel& sentinel, const SentinelInputs& inputs,
                                     const std::filesystem::path& entry, bool name, std::string_view bytes)
{
    const std::string where = name ? "the name of " + entry.string() : entry.string();
    // Tested before not_the_program_s, which may claim the desk file too and would then hide its
    // registry. The empty check keeps an unset desk_file from being compared at all.
    if (!inputs.desk_file.empty() && entry == inputs.desk_file) {
        if (name) {
            return {};
        }
        const nlohmann::json desk = core::parse_json(bytes);
        // A desk that is no object takes the same way out as one without a registry: end(), and so
        // no leaks.
        const auto registry = desk.is_object() ? desk.find("registry") : desk.end();
        return registry == desk.end() ? std::vector<std::string> {}
                                      : sentinel.leaks_in("the registry in " + where, registry->dump());
    }
    if (inputs.not_the_program_s && inputs.not_the_program_s(entry)) {
        return {};
    }
    if (is_design_document(entry, inputs.documents_folders)) {
        // Its own name only: the folders above it are checked as entries of their own.
        return name ? sentinel.leaks_in(where, bytes, allowed_in_document_name(entry)) : std::vector<std::string> {};
    }
    // A name is allowed nothing here. Contents get the spooled page's allowance, which is empty
    // for anything but a label's page.
    return sentinel.leaks_in(where, bytes, name ? std::vector<IdentityPart> {} : allowed_in_spooled_page(entry));
}

std::function<std::vector<std::string>(const std::filesystem::path& entry, bool name, std::string_view bytes)>
session_look(std::vector<const IdentitySentinel*> sentinels, SentinelInputs policy)
{
    // The closure owns its copy of the policy, but only the pointers to the sentinels.
    return [sentinels = std::move(sentinels), policy = std::move(policy)](const std::filesystem::path& entry, bool name,
                                                                          std::string_view bytes) {
        std::vector<std::string> leaks;
        for (const IdentitySentinel* sentinel : sentinels) {
            for (std::string& leak : entry_leaks(*sentinel, policy, entry, name, bytes)) {
                leaks.push_back(std::move(leak));
            }
        }
        return leaks;
    };
}

std::vector<std::string> identity_leaks(const SimPatient& patient, const SentinelInputs& inputs)
{
    const IdentitySentinel sentinel(patient, inputs.pharmacy_number);
    std::vector<std::string> leaks;
    const auto add = [&leaks](std::vector<std::string> found) {
        leaks.insert(leaks.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    };
    const auto stopped = [&inputs] { return inputs.stop && inputs.stop(); };
    for (const auto& folder : inputs.folders) {
        std::error_code error;
        // A folder that cannot be opened, or an error while moving on, ends the walk of that
        // folder only; the next one is still tried. The iterator does not go into linked
        // directories by default, so a link is judged by its name and target.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator() && !stopped(); it.increment(error)) {
            const std::filesystem::path& path = it->path();
            add(entry_leaks(sentinel, inputs, path, true, path.filename().string()));
            // What an entry carries beside its name and contents: a link's target, the extended attributes.
            if (!inputs.not_the_program_s || !inputs.not_the_program_s(path)) {
                // Kept apart from the walk's error. A link that cannot be read gives an empty
                // path, which is checked as an empty text.
                std::error_code unread;
                if (it->is_symlink(unread)) {
                    add(sentinel.leaks_in("the target of " + path.string(),
                                          std::filesystem::read_symlink(path, unread).string()));
                }
                for (const auto& [attribute, value] : extended_attribute_list(path)) {
                    const std::string where = "the extended attribute " + attribute + " of " + path.string();
                    add(sentinel.leaks_in("the name of " + where, attribute));
                    add(sentinel.leaks_in(where, value));
                }
                // A birth date could be carried as a file's time, so the time is checked as text
                // like the rest.
                add(sentinel.leaks_in("the modification time of " + path.string(), modification_time_text(path)));
            }
            // is_regular_file follows links, hence the second test. The desk file passes even when
            // not_the_program_s claims it, as its registry must be read. looked_into_as_is spares
            // only the contents: the name, attributes and time above have been checked all the
            // same.
            if (it->is_regular_file(error) && !it->is_symlink(error)
                && !is_design_document(path, inputs.documents_folders)
                && (path == inputs.desk_file || !inputs.not_the_program_s || !inputs.not_the_program_s(path))
                && !(inputs.looked_into_as_is && inputs.looked_into_as_is(path))) {
                add(file_leaks(sentinel, inputs, path));
            }
        }
    }
    // The stop applies to the folders alone; texts and requests are still checked after it.
    for (const auto& [where, text] : inputs.texts) {
        add(sentinel.leaks_in(where, text));
    }
    for (const auto& [server, request] : inputs.requests) {
        for (RequestField& field : request_fields(server, request)) {
            // Her fingerprints are how the health-data server knows her.
            if (server == HEALTH_DATA_SERVER) {
                // The list is this field's own copy, so adding to it leaves the route table as it
                // was.
                field.allowed.push_back(IdentityPart::fingerprint);
            }
            add(sentinel.leaks_in(field.where, field.text, field.allowed));
        }
    }
    return leaks;
}

} // namespace velmora::sim
