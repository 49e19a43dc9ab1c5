/*
 * Cuts a recorded request into labelled texts (request line, query values, headers, then parts or
 * body members) and gives each the list of identity parts it may carry. request_fields looks the
 * server and path up once in a fixed table, then asks for each query value, part or member by its
 * name. A route or name the table lacks ends in an empty list, which means nothing is allowed, so
 * a new route stays strict until it is listed. The journal's two name members depend on the body
 * itself and are added apart from the table.
 */
#include "sim/identity_routes.h"

#include <algorithm>
#include <map>

#include "core/json_read.h"
#include "fakes/fake_hds_server.h"

namespace velmora::sim {

namespace {

using Part = IdentityPart;

constexpr const char* ELIGIBILITY_QUERY_ROUTE = "/patient/eligibilities-by-name";
constexpr const char* INSURANCE_LOOKUP_ROUTE = "/patient/assurance";
constexpr const char* UPLOADED_FILE_PART = "file";

// Where a route carries the identity: the query values, the body's members or the parts, by name.
struct RouteAllowance {
    std::map<std::string, std::vector<Part>> query {};
    std::map<std::string, std::vector<Part>> members {};
    std::map<std::string, std::vector<Part>> parts {};
};

// The key is the exact server and path; the method plays no part in it. Null stands for a route
// with no allowance. Otherwise the pointer stays valid for the caller, the table being static and
// unchanged once built.
const RouteAllowance* allowance_of(const std::string& server, const std::string& path)
{
    static const std::map<std::pair<std::string, std::string>, RouteAllowance> routes = [] {
        const std::map<std::string, std::vector<Part>> patient_query
            = {{"nom", {Part::name}}, {"prenom", {Part::first_name}}, {"dob", {Part::birth_date}}};
        // The panel's answers as the pharmacist gave them: its identity fields among them.
        const std::vector<Part> answers = {Part::name, Part::first_name, Part::birth_date};
        std::map<std::pair<std::string, std::string>, RouteAllowance> table;
        table[{ELIGIBILITY_SERVER, ELIGIBILITY_QUERY_ROUTE}] = {.query = patient_query};
        table[{ELIGIBILITY_SERVER, INSURANCE_LOOKUP_ROUTE}] = {.query = patient_query};
        table[{HEALTH_DATA_SERVER, fakes::HDS_ROUTE_ACCOMP_RECORD}]
            = {.members = {{"patient_name", {Part::name}},
                           {"patient_firstname", {Part::first_name}},
                           {"complements", {Part::nir}},
                           {"answers", answers}}};
        // The names are checked apart: only with a patient file open.
        table[{HEALTH_DATA_SERVER, fakes::HDS_ROUTE_ACCOMP_LOG}] = {.members = {{"answers", answers}}};
        table[{HEALTH_DATA_SERVER, fakes::HDS_ROUTE_RENOUV_INSCRIRE}]
            = {.members = {{"nom", {Part::name}}, {"prenom", {Part::first_name}}, {"naissance", {Part::birth_date}}}};
        table[{HEALTH_DATA_SERVER, fakes::HDS_ROUTE_ORDO_UPLOAD}]
            = {.parts = {{UPLOADED_FILE_PART, {Part::name, Part::first_name, Part::birth_date, Part::nir}}}};
        return table;
    }();
    const auto found = routes.find({server, path});
    return found == routes.end() ? nullptr : &found->second;
}

// A null map and an unlisted name both give an empty list, so callers need not tell them apart.
std::vector<Part> allowed_in(const std::map<std::string, std::vector<Part>>* names, const std::string& name)
{
    if (names == nullptr) {
        return {};
    }
    const auto found = names->find(name);
    return found == names->end() ? std::vector<Part> {} : found->second;
}

// The journal entry's names, with a patient file open.
std::vector<Part> journal_names(const std::string& server, const std::string& path, const nlohmann::json& body,
                                const std::string& member)
{
    // The caller has made sure the body is an object. The presence test comes before the lookup
    // because operator[] on a const object needs the key to exist. A patient_ref that is null, a
    // number or "" counts as no open file.
    if (server != HEALTH_DATA_SERVER || path != fakes::HDS_ROUTE_ACCOMP_LOG || !body.contains("patient_ref")
        || !body["patient_ref"].is_string() || body["patient_ref"].get<std::string>().empty()) {
        return {};
    }
    if (member == "patient_name") {
        return {Part::name};
    }
    if (member == "patient_firstname") {
        return {Part::first_name};
    }
    return {};
}

} // namespace

std::vector<RequestField> request_fields(const std::string& server, const fakes::RecordedRequest& request)
{
    const RouteAllowance* allowance = allowance_of(server, request.path);
    const std::string where = server + " " + request.method + " " + request.path + ", ";
    std::vector<RequestField> fields;
    // Without a '?', find gives npos and substr keeps the whole target. Both this path and
    // request.path go into the text, so a leak shows in either spelling.
    const std::string raw_path = request.target.substr(0, request.target.find('?'));
    fields.push_back({where + "its request line", request.method + " " + raw_path + " " + request.path, {}});
    for (const auto& [name, value] : request.query) {
        fields.push_back({where + "query value \"" + name + "\"", name + "=" + value,
                          allowed_in(allowance ? &allowance->query : nullptr, name)});
    }
    for (const auto& [name, value] : request.headers) {
        fields.push_back({where + "header \"" + name + "\"", name + ": " + value, {}});
    }
    for (const auto& part : request.parts) {
        fields.push_back({where + "part \"" + part.name + "\" (its name)",
                          part.name + " " + part.file_name + " " + part.content_type,
                          {}});
        fields.push_back({where + "part \"" + part.name + "\"", part.content,
                          allowed_in(allowance ? &allowance->parts : nullptr, part.name)});
    }
    // A multipart body is read in its parts above.
    if (!request.parts.empty() || request.body.empty()) {
        return fields;
    }
    const nlohmann::json body = core::parse_json(request.body);
    // An array or a bare value has no members to look up, so the body goes in whole with nothing
    // allowed.
    if (!body.is_object()) {
        fields.push_back({where + "its body", request.body, {}});
        return fields;
    }
    for (const auto& [member, value] : body.items()) {
        std::vector<Part> allowed = allowed_in(allowance ? &allowance->members : nullptr, member);
        for (const Part part : journal_names(server, request.path, body, member)) {
            allowed.push_back(part);
        }
        // The replace handler puts U+FFFD in place of invalid UTF-8, where the default one would
        // throw.
        fields.push_back({where + "member \"" + member + "\"",
                          member + ": " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                          std::move(allowed)});
    }
    return fields;
}

} // namespace velmora::sim
