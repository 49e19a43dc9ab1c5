#include "counter/eligibility/eligibility_discovery.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QString>
#include <QUdpSocket>

#include "core/ascii.h"
#include "core/exception_barrier.h"
#include "core/files.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "platform/folders.h"

namespace velmora::counter {

namespace {

constexpr long long MAX_PORT = 65535;

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool valid_utf8(std::string_view bytes)
{
    std::size_t index = 0;
    while (index < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[index]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80U) {
            ++index;
            continue;
        }
        if ((lead & 0xE0U) == 0xC0U) {
            length = 2;
            code = lead & 0x1FU;
        } else if ((lead & 0xF0U) == 0xE0U) {
            length = 3;
            code = lead & 0x0FU;
        } else if ((lead & 0xF8U) == 0xF0U) {
            length = 4;
            code = lead & 0x07U;
        } else {
            return false;
        }
        if (index + length > bytes.size()) {
            return false;
        }
        for (std::size_t next = 1; next < length; ++next) {
            const auto byte = static_cast<unsigned char>(bytes[index + next]);
            if ((byte & 0xC0U) != 0x80U) {
                return false;
            }
            code = (code << 6U) | (byte & 0x3FU);
        }
        constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFFU || (code >= 0xD800U && code <= 0xDFFFU)) {
            return false;
        }
        index += length;
    }
    return true;
}

// A member of an object, or null when absent.
std::optional<long long> optional_port(const nlohmann::json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    return core::to_int(value);
}

std::optional<std::string> fingerprint_of(const nlohmann::json& value)
{
    auto text = core::text_or_json_unless_null(value);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return text;
}

// The port of an announcement or address: an integer in 0..65535, or a failure.
long long port_number(const nlohmann::json& value)
{
    const auto port = core::to_int(value);
    if (!port) {
        throw std::runtime_error("port is not an integer");
    }
    if (*port < 0 || *port > MAX_PORT) {
        throw std::runtime_error("port out of range: " + std::to_string(*port));
    }
    return *port;
}

// The text of the sender's address, IPv4 in dotted form even when the socket saw a mapped address.
std::string sender_text(const QHostAddress& sender)
{
    bool is_ipv4 = false;
    const auto ipv4 = sender.toIPv4Address(&is_ipv4);
    return (is_ipv4 ? QHostAddress(ipv4) : sender).toString().toStdString();
}

std::string tls_text(const ServerAddress& address)
{
    if (address.tls_port.value_or(0) != 0 && address.tls_fingerprint && !address.tls_fingerprint->empty()) {
        return "port " + std::to_string(*address.tls_port);
    }
    return "non annoncé";
}

bool stop_set(const core::Event* stop)
{
    return stop != nullptr && stop->is_set();
}

enum class WaitOutcome { Datagram, Silence, SocketFailure, Stopped };

// Waits for the next datagram for at most `wait_ms` of silence, in slices of LISTEN_SLICE_S, and looks at `stop`
// before each slice so that a stop ends the wait promptly.
WaitOutcome wait_for_datagram(QUdpSocket& socket, int wait_ms, const core::Event* stop)
{
    constexpr int slice_ms = static_cast<int>(LISTEN_SLICE_S * 1000.0);
    const QDeadlineTimer silence(wait_ms);
    while (true) {
        if (stop_set(stop)) {
            return WaitOutcome::Stopped;
        }
        if (socket.hasPendingDatagrams()) {
            return WaitOutcome::Datagram;
        }
        const auto slice = static_cast<int>(std::min<qint64>(slice_ms, silence.remainingTime()));
        if (socket.waitForReadyRead(slice) || socket.hasPendingDatagrams()) {
            continue;
        }
        if (socket.error() != QAbstractSocket::SocketTimeoutError) {
            return WaitOutcome::SocketFailure;
        }
        if (silence.hasExpired()) {
            return WaitOutcome::Silence;
        }
    }
}

ServerAddress address_of(const infra::ServerCandidate& candidate)
{
    return ServerAddress{
        .host = candidate.host(),
        .port = candidate.port(),
        .tls_port = candidate.tls_port(),
        .tls_fingerprint = candidate.tls_fingerprint(),
    };
}

} // namespace

// ---- EligibilityServer --------------------------------------------------------------------------------------

void EligibilityServer::set_eligibility_server(const std::optional<ServerAddress>& address)
{
    const bool adopted = address && !address->host.empty();
    {
        const std::lock_guard lock(mutex_);
        address_ = adopted ? address : std::nullopt;
    }
    if (adopted) {
        app_log()->info("[DISCOVERY] Serveur éligibilités enregistré : {}:{} (TLS {})",
                        core::capped_for_log(address->host), address->port, tls_text(*address));
    } else {
        app_log()->warn("[DISCOVERY] Serveur éligibilités perdu — redécouverte dans {:.0f}s", DISCOVERY_RETRY_INTERVAL);
    }
}

std::optional<ServerAddress> EligibilityServer::current() const
{
    const std::lock_guard lock(mutex_);
    if (!address_ || address_->host.empty() || address_->port == 0) {
        return std::nullopt;
    }
    return address_;
}

std::optional<std::string> EligibilityServer::api_base() const
{
    const auto address = current();
    if (!address) {
        return std::nullopt;
    }
    return "http://" + address->host + ":" + std::to_string(address->port);
}

// ---- ElectionMemory -----------------------------------------------------------------------------------------

void ElectionMemory::remember(infra::ElectionReport report)
{
    const std::lock_guard lock(mutex_);
    report_ = std::move(report);
}

infra::ElectionReport ElectionMemory::last() const
{
    const std::lock_guard lock(mutex_);
    return report_;
}

// ---- pure readers -------------------------------------------------------------------------------------------

double discovery_interval(int failures)
{
    const int steps = std::clamp(failures, 0, 4);
    return std::min(DISCOVERY_RETRY_INTERVAL * std::pow(2.0, steps), DISCOVERY_MAX_INTERVAL);
}

nlohmann::json parse_strict_json(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        throw std::runtime_error("unexpected UTF-8 byte-order mark");
    }
    if (!valid_utf8(bytes)) {
        throw std::runtime_error("text is not valid UTF-8");
    }
    auto parsed = core::parse_json(bytes);
    if (parsed.is_discarded()) {
        throw std::runtime_error("text is not valid JSON");
    }
    return parsed;
}

std::optional<ServerAddress> address_from_json(const nlohmann::json& data)
{
    if (!data.is_object()) {
        throw std::runtime_error("address is not a JSON object");
    }
    const auto host_text = core::text_or_json_unless_null(core::member_or_null(data, "host")).value_or("");
    const auto& port_value = core::member_or_null(data, "port");
    const long long port = port_value.is_null() ? 0 : port_number(port_value);
    const std::string host(core::ascii_trim(host_text));
    if (host.empty() || port == 0) {
        return std::nullopt;
    }
    return ServerAddress{
        .host = host,
        .port = port,
        .tls_port = optional_port(core::member_or_null(data, "tls_port")),
        .tls_fingerprint = fingerprint_of(core::member_or_null(data, "tls_fingerprint")),
    };
}

AnnouncementReading read_announcement(std::string_view payload, const std::string& sender)
{
    try {
        const auto data = parse_strict_json(payload);
        if (!data.is_object()) {
            return InvalidDatagram{"announcement is not a JSON object"};
        }
        const auto& service = core::member_or_null(data, "service");
        const auto& port_value = core::member_or_null(data, "port");
        if (!service.is_string() || service.get<std::string>() != ANNOUNCED_SERVICE || !core::truthy(port_value)) {
            return IgnoredDatagram{};
        }
        const long long port = port_number(port_value);
        if (port == 0) {
            return IgnoredDatagram{};
        }
        return infra::ServerCandidate::announced(sender, port, optional_port(core::member_or_null(data, "tls_port")),
            fingerprint_of(core::member_or_null(data, "tls_fingerprint")),
            core::text_or_json_unless_null(core::member_or_null(data, "version")).value_or(""));
    } catch (const std::exception& error) {
        return InvalidDatagram{error.what()};
    }
}

// ---- discovery ----------------------------------------------------------------------------------------------

ElectionFunction default_election()
{
    return [](const std::vector<infra::ServerCandidate>& candidates,
               const std::optional<infra::CurrentServer>& current) { return infra::elect(candidates, current); };
}

std::filesystem::path default_manual_file()
{
    return platform::data_dir() / "config" / core::path_from_utf8(ELIG_SERVER_CONFIG_NAME);
}

EligibilityDiscovery::EligibilityDiscovery(
    EligibilityServer& server, ElectionMemory& elections, const core::HttpClient& http, DiscoveryOptions options)
    : server_(server)
    , elections_(elections)
    , http_(http)
    , options_(std::move(options))
    , manual_file_(options_.manual_file.empty() ? default_manual_file() : options_.manual_file)
    , clock_(options_.clock ? options_.clock : std::make_shared<core::SystemClock>())
{
}

std::optional<ServerAddress> EligibilityDiscovery::listen_for_eligibility_server(std::optional<double> seconds,
                                                                                 const core::Event* stop) const
{
    const double listen_s = seconds.value_or(options_.listen_timeout);
    const auto nothing_heard = [listen_s] {
        app_log()->debug("[DISCOVERY] Aucun serveur détecté dans {:.0f}s", listen_s);
        return std::nullopt;
    };
    app_log()->debug("[DISCOVERY] Écoute broadcast UDP port {} pendant {:.0f}s…", options_.port, listen_s);
    try {
        QUdpSocket socket;
        const QHostAddress bind_address(QString::fromStdString(options_.bind_address));
        // ShareAddress sets SO_REUSEADDR: another listener of the announcements does not keep us out.
        const auto mode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
        if (!socket.bind(bind_address, options_.port, mode)) {
            app_log()->warn("[DISCOVERY] Impossible de lier le port UDP {}: {}", options_.port,
                socket.errorString().toStdString());
            return nothing_heard();
        }
        if (options_.on_listening) {
            options_.on_listening(socket.localPort());
        }
        const int wait_ms = std::max(1, static_cast<int>(std::lround(listen_s * 1000.0)));
        const double deadline = clock_->monotonic() + listen_s;
        std::vector<infra::ServerCandidate> candidates;
        while (clock_->monotonic() < deadline) {
            const WaitOutcome outcome = wait_for_datagram(socket, wait_ms, stop);
            if (outcome == WaitOutcome::Stopped) {
                app_log()->debug("[DISCOVERY] Écoute interrompue : arrêt demandé");
                return std::nullopt;
            }
            // A silent receive time-out ends the listen at once; so does a socket that can no longer receive.
            if (outcome == WaitOutcome::SocketFailure) {
                app_log()->debug("[DISCOVERY] Paquet invalide: {}", socket.errorString().toStdString());
            }
            if (outcome != WaitOutcome::Datagram) {
                break;
            }
            const auto announced_size = socket.pendingDatagramSize();
            const QNetworkDatagram datagram = socket.receiveDatagram();
            if (!datagram.isValid()) {
                app_log()->debug("[DISCOVERY] Paquet invalide: {}", socket.errorString().toStdString());
                continue;
            }
            const std::string sender = sender_text(datagram.senderAddress());
            const QByteArray payload = datagram.data();
            const auto size = std::max<qint64>(announced_size, payload.size());
            if (size > static_cast<qint64>(DISCOVERY_DATAGRAM_MAX_BYTES)) {
                app_log()->debug("[DISCOVERY] Paquet invalide: datagramme de {} octets (au plus {})", size,
                    DISCOVERY_DATAGRAM_MAX_BYTES);
                continue;
            }
            const std::string_view bytes(payload.constData(), static_cast<std::size_t>(payload.size()));
            const auto reading = read_announcement(bytes, sender);
            if (const auto* candidate = std::get_if<infra::ServerCandidate>(&reading)) {
                if (std::ranges::find(candidates, *candidate) == candidates.end()) {
                    candidates.push_back(*candidate);
                    app_log()->info("[DISCOVERY] Serveur annoncé — IP={} port={}", sender, candidate->port());
                }
            } else if (std::holds_alternative<IgnoredDatagram>(reading)) {
                app_log()->debug("[DISCOVERY] Paquet UDP ignoré (service inconnu) depuis {}", sender);
            } else {
                app_log()->debug("[DISCOVERY] Paquet invalide: {}",
                                 core::capped_for_log(std::get<InvalidDatagram>(reading).reason));
            }
        }
        socket.close();
        if (candidates.empty()) {
            return nothing_heard();
        }
        if (auto winner = elect_among(candidates)) {
            return winner;
        }
        return nothing_heard();
    } catch (...) {
        app_log()->debug("[DISCOVERY] Erreur écoute: {}",
                         core::capped_for_log(core::exception_text(std::current_exception())));
        return nothing_heard();
    }
}

std::optional<ServerAddress> EligibilityDiscovery::elect_among(
    const std::vector<infra::ServerCandidate>& candidates) const
{
    if (!options_.elect) {
        return address_of(candidates.front());
    }
    std::optional<infra::CurrentServer> current;
    if (const auto in_use = server_.current()) {
        current = infra::CurrentServer{.host = in_use->host, .port = in_use->port};
    }
    auto result = options_.elect(candidates, current);
    elections_.remember(result.report);
    if (!result.winner) {
        return std::nullopt;
    }
    auto winner = address_of(*result.winner);
    if (candidates.size() > 1) {
        app_log()->warn(
            "[DISCOVERY] {} serveurs d'éligibilités sur le LAN — retenu {}:{}. Une seule installation devrait "
            "tourner ; sinon figez l'adresse dans {}.",
            candidates.size(), core::capped_for_log(winner.host), winner.port, core::utf8_of_path(manual_file_));
    }
    return winner;
}

std::optional<ServerAddress> EligibilityDiscovery::manual_eligibility_server() const
{
    try {
        std::error_code error;
        if (!std::filesystem::is_regular_file(manual_file_, error)) {
            return std::nullopt;
        }
        const auto bytes = core::read_file_bytes(manual_file_);
        if (!bytes) {
            throw std::runtime_error("cannot read " + core::utf8_of_path(manual_file_));
        }
        return address_from_json(parse_strict_json(*bytes));
    } catch (...) {
        app_log()->debug("[DISCOVERY] Config serveur manuelle illisible : {}",
                         core::capped_for_log(core::exception_text(std::current_exception())));
        return std::nullopt;
    }
}

std::optional<ServerAddress> EligibilityDiscovery::cloud_eligibility_server() const
{
    if (options_.lookup_url.empty()) {
        return std::nullopt;
    }
    try {
        core::HttpRequest request;
        request.url = options_.lookup_url;
        request.query = {{"num_pharma", options_.num_pharma}};
        request.connect_timeout_seconds = DIRECTORY_TIMEOUT_S;
        request.read_timeout_seconds = DIRECTORY_TIMEOUT_S;
        const auto response = http_.send(request);
        if (response.error != core::HttpErrorKind::None) {
            throw std::runtime_error(response.error_text);
        }
        if (response.status != 200) {
            return std::nullopt;
        }
        const auto data = core::parse_json(response.body);
        if (data.is_discarded()) {
            throw std::runtime_error("answer is not valid JSON");
        }
        const auto address = address_from_json(data);
        if (!address) {
            return std::nullopt;
        }
        app_log()->info("[DISCOVERY] ✓ Serveur trouvé via annuaire cloud — {}:{}", core::capped_for_log(address->host),
                        address->port);
        return address;
    } catch (...) {
        app_log()->debug("[DISCOVERY] Annuaire cloud indisponible : {}",
                         core::capped_for_log(core::exception_text(std::current_exception())));
        return std::nullopt;
    }
}

bool EligibilityDiscovery::ensure_server_discovered(const core::Event* stop)
{
    if (server_.api_base()) {
        failures_ = 0;
        return true;
    }
    const double now = clock_->wall();
    // Signed on purpose: a wall clock set back before the last attempt waits until the delay has passed again.
    if (now - last_attempt_ < discovery_interval()) {
        return false;
    }
    const double previous_attempt = last_attempt_;
    last_attempt_ = now;

    const auto adopt = [this](const ServerAddress& address) {
        failures_ = 0;
        server_.set_eligibility_server(address);
        return true;
    };
    if (const auto manual = manual_eligibility_server()) {
        return adopt(*manual);
    }
    app_log()->debug("[DISCOVERY] Tentative de découverte du serveur d'éligibilités (réseau local)…");
    if (const auto heard = listen_for_eligibility_server(std::nullopt, stop)) {
        return adopt(*heard);
    }
    if (stop_set(stop)) {
        // The owner is stopping: this attempt does not count, and the next one is due as if it had not been made.
        last_attempt_ = previous_attempt;
        return false;
    }
    if (const auto cloud = cloud_eligibility_server()) {
        return adopt(*cloud);
    }
    ++failures_;
    app_log()->debug("[DISCOVERY] Serveur d'éligibilités introuvable (échec #{}) — prochaine tentative dans {:.0f} min",
        failures_, discovery_interval() / 60.0);
    return false;
}

} // namespace velmora::counter
