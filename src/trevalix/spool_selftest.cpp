// The spool's self-test: one real exchange with the health-data server, without any medical data.

#include "trevalix/spool.h"

#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

constexpr const char* STATUS_PATH = "/api/v1/ordonnances/status/";

struct Checks {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();

    void add(const std::string& name, bool ok, const std::string& detail)
    {
        nlohmann::ordered_json check;
        check["name"] = name;
        check["ok"] = ok;
        check["detail"] = detail;
        list.push_back(std::move(check));
    }

    bool all_ok() const
    {
        for (const auto& check : list) {
            if (!check["ok"].get<bool>()) {
                return false;
            }
        }
        return true;
    }
};

std::size_t character_count(const std::string& text)
{
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) {
            ++count;
        }
    }
    return count;
}

} // namespace

nlohmann::ordered_json UploadSpool::selftest() const
{
    const Credentials current = credentials();
    Checks checks;
    bool reached = false;
    checks.add("URL du HDS renseignée", !current.base_url.empty(),
               current.base_url.empty() ? "vide" : current.base_url);
    checks.add("numéro de pharmacie renseigné", !current.num_pharma.empty(),
               current.num_pharma.empty() ? "vide" : current.num_pharma);
    const std::string key = key_of(current);
    checks.add("clé API présente", !key.empty(),
               key.empty() ? "absente, ou déchiffrement DPAPI impossible"
                           : std::to_string(character_count(key)) + " caractères");

    if (!configured()) {
        checks.add("joignabilité du HDS", false, "non testée : configuration incomplète");
    } else {
        nlohmann::ordered_json body;
        body["num_pharma"] = current.num_pharma;
        body["client_id"] = "selftest-" + new_client_id().substr(0, 8);
        core::HttpRequest request;
        request.method = "POST";
        request.url = current.base_url + STATUS_PATH;
        request.headers.set("X-Api-Key", key_of(current));
        request.raw_body = core::RawBody{body.dump(), "application/json"};
        SELFTEST_TIMEOUT.apply_to(request);
        const std::string url = request.url;
        const core::HttpResponse response = send_to_hds(*http_, url_allowed_, std::move(request));
        if (response.status == 0) {
            checks.add("HDS joignable", false,
                       std::string(core::to_string(response.error)) + ": " + response.error_text);
        } else {
            reached = true;
            const long code = response.status;
            checks.add("HDS joignable", true, "HTTP " + std::to_string(code) + " sur " + url);
            if (is_config_status(code)) {
                checks.add("clé API acceptée", false,
                           "HTTP " + std::to_string(code) + " : clé refusée, ou pharmacie " + current.num_pharma
                               + " non provisionnée / inactive côté HDS");
            } else if (code == 404) {
                checks.add("clé API acceptée", true, "404 attendu (client_id de test inconnu) = authentification OK");
            } else if (code == 429) {
                checks.add("clé API acceptée", false, "429 : quota atteint, réessayer dans une minute");
            } else {
                checks.add("clé API acceptée", code < 400,
                           "HTTP " + std::to_string(code) + " : " + first_characters(response.body, 120));
            }
        }
    }
    nlohmann::ordered_json result;
    result["ok"] = reached && checks.all_ok();
    result["checks"] = checks.list;
    result["pending"] = pending().size();
    result["rejected"] = rejected_files().size();
    return result;
}

} // namespace velmora::trevalix
