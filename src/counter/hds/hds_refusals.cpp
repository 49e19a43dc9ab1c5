/*
 * Builds the keys and JSON bodies for patient refusals and exchanges them with the server through
 * the HDS client. The two requests run differently: check waits for its answer on the calling
 * thread, while record_async prepares everything there and hands the sending to the client's run.
 * Both read the API key first and give up without a word when something needed is empty. The
 * helpers signal bad data by an exception or an empty optional, and the two methods turn that into
 * a debug line, so a caller sees at worst an empty set.
 */
#include "counter/hds/hds_refusals.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "core/ascii.h"
#include "core/log.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "core/text_cap.h"
#include "counter/hds/hds_log.h"

namespace velmora::counter {

namespace {

constexpr std::string_view MEMBER_MARKER = "/BEN:";

} // namespace

// The last marker in the text counts, and all that follows it must be digits. An id ending in
// "/BEN:2" gives "B2", one ending in "/BEN:0" gives nothing, and "/BEN:2x" gives nothing either.
// The digits are not normalised: "/BEN:02" gives "B02", a different key from "B2".
std::string member_suffix(const nlohmann::json& member_id)
{
    const std::string text = core::py_text_unless_none(member_id);
    const auto marker = text.rfind(MEMBER_MARKER);
    if (marker == std::string::npos) {
        return {};
    }
    const std::string_view rank = std::string_view(text).substr(marker + MEMBER_MARKER.size());
    if (!core::is_ascii_digits(rank) || rank == "0") {
        return {};
    }
    return "B" + std::string(rank);
}

// Category "bilan" with a member id ending in "/BEN:2" gives "bilan:B2"; the holder gets "bilan".
// Without a category the key is empty, which check leaves out and record_async ignores.
std::string refusal_key(const nlohmann::json& eligibility_item)
{
    const std::string category = core::qt_trimmed_utf8(core::py_text_unless_none(eligibility_item, "category"));
    if (category.empty()) {
        return {};
    }
    // The presence test comes first because at() throws on a missing member.
    const std::string suffix
        = eligibility_item.contains("member_id") ? member_suffix(eligibility_item.at("member_id")) : std::string();
    return suffix.empty() ? category : category + ":" + suffix;
}

long long refusal_block_days_for(const nlohmann::json& card)
{
    if (card.is_object()) {
        if (const auto found = card.find("refusal_block_days"); found != card.end()) {
            // Zero or an unreadable value does not end the search but falls through to the
            // category: a card with 0 days and the prevention category gets 90. A negative number
            // is returned as it is.
            if (const auto days = core::to_int(*found); days && *days != 0) {
                return *days;
            }
        }
        // The category is compared as written, without the trimming refusal_key applies, so
        // surrounding spaces lead to the default of 180 days.
        if (const auto category = card.find("category");
            category != card.end() && category->is_string() && *category == BILAN_PREVENTION_STAT_CATEGORY) {
            return BILAN_REFUSAL_BLOCK_DAYS;
        }
    }
    return DEFAULT_REFUSAL_BLOCK_DAYS;
}

std::optional<long long> record_block_days(const nlohmann::json& block_days)
{
    // Texts are screened before the conversion so that only whole numbers pass: "+30" is accepted,
    // "12.5" stops at its dot.
    if (block_days.is_string()) {
        std::string_view text = core::ascii_trim(block_days.get_ref<const std::string&>());
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            text.remove_prefix(1);
        }
        if (!core::is_ascii_digits(text)) {
            return std::nullopt;
        }
    }
    // The sign was removed from a view only; the conversion gets the original value, so "-5" keeps
    // its sign.
    return core::to_int(block_days);
}

nlohmann::ordered_json refusal_check_body(
    const std::string& num_pharma, const std::string& patient_ref, const std::vector<std::string>& keys)
{
    nlohmann::ordered_json body;
    body["num_pharma"] = num_pharma;
    body["patient_ref"] = patient_ref;
    body["keys"] = keys;
    return body;
}

nlohmann::ordered_json refusal_record_body(const std::string& num_pharma, const std::string& patient_ref,
                                           const std::string& source, const std::string& key, long long block_days)
{
    nlohmann::ordered_json refusal;
    refusal["key"] = key;
    refusal["block_days"] = block_days;
    nlohmann::ordered_json body;
    body["num_pharma"] = num_pharma;
    body["patient_ref"] = patient_ref;
    body["source"] = source;
    // array() makes this a list of one object, the shape the body needs even for a single refusal;
    // bare braces can be read by the JSON library in another way.
    body["refusals"] = nlohmann::ordered_json::array({std::move(refusal)});
    return body;
}

// A missing or null "blocked" is a normal answer meaning no block. Any other wrong shape throws,
// so that check can log it instead of passing it off as an empty list.
std::set<std::string> blocked_keys(const nlohmann::json& answer)
{
    if (!answer.is_object()) {
        throw std::invalid_argument("réponse qui n'est pas un objet");
    }
    const auto blocked = answer.find("blocked");
    if (blocked == answer.end() || blocked->is_null()) {
        return {};
    }
    if (!blocked->is_object()) {
        throw std::invalid_argument("\"blocked\" n'est pas un objet");
    }
    std::set<std::string> keys;
    // Only the names count: a key is blocked whatever its value, even false or null.
    for (const auto& [key, value] : blocked->items()) {
        keys.insert(key);
    }
    return keys;
}

// The client must not be null: both methods use it without a test.
HdsRefusals::HdsRefusals(std::shared_ptr<HdsClient> client, HdsRefusalsOptions options)
    : client_(std::move(client))
    , options_(options)
{
}

std::set<std::string> HdsRefusals::check(
    const std::optional<std::string>& patient_ref, const std::vector<std::string>& keys) const
{
    try {
        const std::string api_key = client_->api_key();
        std::vector<std::string> asked;
        // Empty keys are removed before the test below, so a list holding nothing else costs no
        // request.
        for (const auto& key : keys) {
            if (!key.empty()) {
                asked.push_back(key);
            }
        }
        if (api_key.empty() || !patient_ref || patient_ref->empty() || asked.empty()) {
            return {};
        }
        const auto body = refusal_check_body(client_->station().num_pharma, *patient_ref, asked);
        const core::HttpResponse response
            = client_->send(client_->url(HDS_REFUSAL_CHECK_PATH), body, api_key, options_.check_timeouts);
        if (response.error != core::HttpErrorKind::None) {
            hds_log()->debug("[HDS] check refus indisponible : {}", hds_failure_motif(response));
            return {};
        }
        // Only 200 is read as an answer here, whereas record_async accepts whatever ok() does.
        if (response.status != 200) {
            hds_log()->debug("[HDS] check refus HTTP {}", response.status);
            return {};
        }
        const auto answer = response.json();
        if (!answer) {
            // Thrown to reach the handler below, so a body that is not JSON ends like one of the
            // wrong shape: a debug line and an empty set.
            throw std::invalid_argument("réponse qui n'est pas du JSON");
        }
        return blocked_keys(*answer);
    } catch (const std::exception& error) {
        hds_log()->debug("[HDS] check refus indisponible : {}", core::capped_for_log(error.what()));
        return {};
    }
}

void HdsRefusals::record_async(const std::optional<std::string>& patient_ref, const std::string& key,
                               const nlohmann::json& block_days, bool refused, const std::string& source) const
{
    try {
        const std::string api_key = client_->api_key();
        if (api_key.empty() || !patient_ref || patient_ref->empty() || key.empty()) {
            return;
        }
        // A cancellation sends 0 days and never looks at block_days, so an unreadable value there
        // cannot prevent it.
        long long days = 0;
        if (refused) {
            const auto converted = record_block_days(block_days);
            if (!converted) {
                hds_log()->debug("[HDS] record refus error: durée de blocage illisible ({})",
                             core::capped_for_log(core::py_text_unless_none(block_days)));
                return;
            }
            days = *converted;
        }
        const auto body = refusal_record_body(client_->station().num_pharma, *patient_ref, source, key, days);
        // The line shows the days as the caller gave them, not the converted number: for the text
        // "+30" the body carries 30 and the log "+30".
        const std::string done_line = std::string("[HDS] Refus ") + (refused ? "enregistré" : "annulé") + " " + key
            + " (" + (refused ? core::py_text_unless_none(block_days) : std::string("0")) + " j)";
        // The task captures copies, including the shared client, and not `this`: it may run after
        // record_async has returned, when its arguments or even this object are gone.
        client_->run([client = client_, url = client_->url(HDS_REFUSAL_RECORD_PATH), body, api_key, done_line,
                      timeouts = options_.record_timeouts] {
            const core::HttpResponse response = client->send(url, body, api_key, timeouts);
            if (response.error != core::HttpErrorKind::None) {
                hds_log()->debug("[HDS] record refus error: {}", hds_failure_motif(response));
                return;
            }
            // Only an accepted answer holds the refusal on the server; the others leave nothing recorded.
            if (!response.ok()) {
                hds_log()->debug("[HDS] record refus HTTP {}", response.status);
                return;
            }
            hds_log()->info("{}", done_line);
        });
    } catch (const std::exception& error) {
        hds_log()->debug("[HDS] record refus error: {}", core::capped_for_log(error.what()));
    }
}

} // namespace velmora::counter
