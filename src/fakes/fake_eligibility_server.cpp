#include "fakes/fake_eligibility_server.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <QString>

#include "core/unicode_forms.h"
#include "fakes/test_certificates.h"

namespace velmora::fakes {

namespace {

constexpr const char* HEALTH_PATH = "/health";
constexpr const char* ELIGIBILITIES_PATH = "/patient/eligibilities-by-name";
constexpr const char* ASSURANCE_PATH = "/patient/assurance";

// A name as the pharmacy's server compares it: accents dropped, any case, every run of what is not a letter (a
// hyphen, an apostrophe, blanks) one space. The counter asks with the name as its reading gives it, most often
// without the accents the pharmacy's file holds ("LEFEVRE" for "LEFÈVRE").
QString name_key(const std::string& name)
{
    const QString decomposed = core::normalized(QString::fromStdString(name), QString::NormalizationForm_D);
    QString key;
    bool gap = false;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        if (!c.isLetter()) {
            gap = !key.isEmpty();
            continue;
        }
        if (gap) {
            key += QLatin1Char(' ');
            gap = false;
        }
        key += c;
    }
    return core::full_case_fold(key);
}

bool same_patient_name(const std::string& a, const std::string& b)
{
    return name_key(a) == name_key(b);
}

// "JJ/MM/AAAA" -> "AAAA-MM-JJ"; the text itself when it is not in that form.
std::string iso_date(const std::string& dob)
{
    if (dob.size() != 10 || dob[2] != '/' || dob[5] != '/') {
        return dob;
    }
    return dob.substr(6, 4) + "-" + dob.substr(3, 2) + "-" + dob.substr(0, 2);
}

ScriptedAnswer status_answer(const char* status)
{
    return ScriptedAnswer::json({{"status", status}});
}

} // namespace

FakeEligibilityServer::FakeEligibilityServer(FakeEligibilityOptions options)
    : options_(std::move(options))
    , http_(std::make_unique<FakeServer>())
{
    install_routes(*http_);
    if (options_.https) {
        https_ = std::make_unique<FakeServer>(TestCertificate::shared());
        install_routes(*https_);
    }
}

FakeEligibilityServer::~FakeEligibilityServer()
{
    // Stop the listeners before the patient files and queues they read.
    https_.reset();
    http_.reset();
}

int FakeEligibilityServer::port() const
{
    return http_->port();
}

std::optional<int> FakeEligibilityServer::tls_port() const
{
    return https_ ? std::optional<int>(https_->port()) : std::nullopt;
}

std::string FakeEligibilityServer::fingerprint() const
{
    return https_ ? TestCertificate::shared().sha256 : std::string();
}

void FakeEligibilityServer::add_patient(FakePatient patient)
{
    const std::lock_guard lock(mutex_);
    patients_.push_back(std::move(patient));
}

void FakeEligibilityServer::queue_answer(const std::string& path, ScriptedAnswer answer)
{
    const std::lock_guard lock(mutex_);
    queued_[path].push_back(std::move(answer));
}

void FakeEligibilityServer::stall(const std::string& path)
{
    const std::lock_guard lock(mutex_);
    stalled_.insert(path);
}

void FakeEligibilityServer::release_stalled()
{
    http_->release_stalled();
    if (https_) {
        https_->release_stalled();
    }
}

std::vector<RecordedRequest> FakeEligibilityServer::requests() const
{
    std::vector<RecordedRequest> all = http_->requests();
    if (https_) {
        auto secure = https_->requests();
        all.insert(all.end(), std::make_move_iterator(secure.begin()), std::make_move_iterator(secure.end()));
    }
    return all;
}

std::vector<RecordedRequest> FakeEligibilityServer::http_requests(const std::string& path) const
{
    return http_->requests_to("GET", path);
}

std::vector<RecordedRequest> FakeEligibilityServer::https_requests(const std::string& path) const
{
    return https_ ? https_->requests_to("GET", path) : std::vector<RecordedRequest>{};
}

std::size_t FakeEligibilityServer::request_count() const
{
    return http_->request_count() + (https_ ? https_->request_count() : 0);
}

void FakeEligibilityServer::install_routes(FakeServer& server)
{
    std::vector<std::string> paths{HEALTH_PATH, ELIGIBILITIES_PATH};
    if (!options_.without_assurance) {
        paths.emplace_back(ASSURANCE_PATH);
    }
    for (const auto& path : paths) {
        server.handle("GET", path, [this, path](const RecordedRequest& request) { return answer_for(path, request); });
    }
}

ScriptedAnswer FakeEligibilityServer::answer_for(const std::string& path, const RecordedRequest& request)
{
    {
        const std::lock_guard lock(mutex_);
        auto& queue = queued_[path];
        if (!queue.empty()) {
            auto answer = std::move(queue.front());
            queue.pop_front();
            return answer;
        }
        if (stalled_.contains(path)) {
            return ScriptedAnswer::json({{"status", "ok"}}).stalling_after(0);
        }
    }
    if (path == HEALTH_PATH) {
        return ScriptedAnswer::json({{"status", "ok"}, {"version", options_.version}});
    }
    if (request.header("Authorization") != "Bearer " + options_.token) {
        return ScriptedAnswer::json({{"detail", "unauthorized"}}, 401);
    }
    return path == ELIGIBILITIES_PATH ? eligibilities(request) : assurance(request);
}

std::vector<FakePatient> FakeEligibilityServer::matching(const RecordedRequest& request) const
{
    const auto nom = request.query_value("nom").value_or("");
    const auto prenom = request.query_value("prenom").value_or("");
    const auto dob = request.query_value("dob");
    const std::lock_guard lock(mutex_);
    std::vector<FakePatient> found;
    std::ranges::copy_if(patients_, std::back_inserter(found), [&](const FakePatient& patient) {
        return same_patient_name(patient.nom, nom) && same_patient_name(patient.prenom, prenom) && (!dob || patient.dob == *dob);
    });
    return found;
}

ScriptedAnswer FakeEligibilityServer::eligibilities(const RecordedRequest& request) const
{
    const auto found = matching(request);
    if (found.empty()) {
        return status_answer("not_found");
    }
    if (found.size() > 1) {
        return status_answer("ambiguous");
    }
    const auto& patient = found.front();
    nlohmann::json answer = {
        {"status", "ok"},
        {"eligibilities", patient.eligibilities},
        {"patient_label", patient.nom + " " + patient.prenom},
        {"patient_birth", iso_date(patient.dob)},
        {"entretiens", nlohmann::json::object()},
    };
    if (patient.answer_fields.is_object()) {
        answer.update(patient.answer_fields);
    }
    return ScriptedAnswer::json(answer);
}

ScriptedAnswer FakeEligibilityServer::assurance(const RecordedRequest& request) const
{
    const auto found = matching(request);
    if (found.empty()) {
        return status_answer("not_found");
    }
    if (found.size() > 1) {
        return status_answer("ambiguous");
    }
    auto body = found.front().assurance;
    body["status"] = "ok";
    body["naissance"] = found.front().dob;
    return ScriptedAnswer::json(body);
}

} // namespace velmora::fakes
