/*
 * Turns clear texts into prefixed base64 blobs of machine-protected data and back, singly or field
 * by field in JSON dictionaries. The dictionary overloads share one template, which hands
 * non-empty texts to protect_text or unprotect_text. Both get the protection from crypt(), which
 * binds it at first need and remembers the outcome, good or bad, for the life of the store.
 * Failures end as a log line and a fallback value: the clear text when protecting, an empty text
 * when reading. Folder hardening is a separate path that relies on the options and never touches
 * the bound protection.
 */
#include "infra/secret_store.h"

#include <exception>
#include <stdexcept>

#include <QByteArray>
#include <QStringDecoder>

#include "core/ascii.h"
#include "core/log.h"
#include "core/utf8_path.h"

namespace velmora::infra {
namespace {

// "=" is part of the set, so padding survives the filter in from_base64 and can be checked there.
constexpr std::string_view BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

std::shared_ptr<spdlog::logger> secrets_log()
{
    return core::logger(SECRET_STORE_LOGGER);
}

// Rethrowing is how the type behind the pointer is found again. It must not be null, which holds
// for callers passing std::current_exception() from inside a handler.
std::string error_text(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "erreur inconnue";
    }
}

// The type test comes first because get_ref throws on a value that is not a string.
template <typename Json>
bool is_protected_text(const Json& value)
{
    return value.is_string() && value.template get_ref<const std::string&>().starts_with(PREFIX);
}

std::string to_base64(const std::string& bytes)
{
    // fromRawData does not copy the bytes; that works because `bytes` outlives the whole
    // expression and toBase64 builds a new array.
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

// Standard base64 with characters outside the alphabet skipped; a wrong length or misplaced padding fails.
std::string from_base64(std::string_view text)
{
    std::string kept;
    for (const char c : text) {
        if (BASE64_ALPHABET.find(c) != std::string_view::npos) {
            kept += c;
        }
    }
    const std::size_t first_padding = kept.find('=');
    // At most two "=", with nothing else after the first. "QQ==" passes (size 4, first padding at
    // 2); "Q===" fails with three, and "QQ=A" fails because a letter follows the padding.
    const bool padding_ok = first_padding == std::string::npos
                            || (kept.size() - first_padding <= 2
                                && kept.find_first_not_of('=', first_padding) == std::string::npos);
    if (kept.size() % 4 != 0 || !padding_ok) {
        throw std::invalid_argument("base64 invalide (longueur ou remplissage incorrect)");
    }
    // The abort option makes Qt report an error instead of skipping what it cannot decode.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(kept),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw std::invalid_argument("base64 invalide");
    }
    return decoded.decoded.toStdString();
}

std::string strict_utf8(const std::string& bytes)
{
    // Stateless makes a character cut off at the end count as an error, rather than being held
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoding and sets the error state, so `text` is
    // needed although nothing reads it afterwards.
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) {
        throw std::invalid_argument("données déchiffrées non UTF-8");
    }
    // The original bytes are returned, not a re-encoding of `text`, so a valid input comes back
    // byte for byte.
    return bytes;
}

} // namespace

bool is_protected(const nlohmann::json& value)
{
    return is_protected_text(value);
}

bool is_protected(const nlohmann::ordered_json& value)
{
    return is_protected_text(value);
}

// " 1 " is accepted; "true", "01" and an unset variable (read as "") are refused.
bool acl_hardening_allowed(const std::optional<std::string>& flag_value)
{
    return core::ascii_trim(flag_value.value_or("")) == "1";
}

SecretStore::SecretStore(SecretStoreOptions options)
    : options_(std::move(options))
{
}

std::shared_ptr<const platform::MachineProtection> SecretStore::crypt() const
{
    // Held during the binding too, so threads arriving together wait for one attempt instead of
    // each making their own. The lock ends with this call: protecting and unprotecting run outside
    // it, on the shared pointer returned.
    const std::lock_guard lock(mutex_);
    if (crypt_mod_) {
        return crypt_mod_;
    }
    if (crypt_unavailable_) {
        return nullptr;
    }
    try {
        // A missing binder and a null result are thrown so that they share the handler below with
        // a failing binder: same flag, same single warning.
        if (!options_.bind_protection) {
            throw std::runtime_error("aucune protection machine configurée");
        }
        crypt_mod_ = options_.bind_protection();
        if (!crypt_mod_) {
            throw std::runtime_error("protection machine absente");
        }
        return crypt_mod_;
    } catch (...) {
        // The failure is final for this store; without the flag, each secret handled would try the
        // binding and log again.
        crypt_unavailable_ = true;
        secrets_log()->warn("[secrets] DPAPI indisponible ({}) — secrets laissés en clair", error_text(std::current_exception()));
        return nullptr;
    }
}

std::string SecretStore::protect_text(const std::string& text) const
{
    // Leaving prefixed texts alone makes protection repeatable: a dictionary protected twice is
    // not encrypted twice.
    if (text.empty() || text.starts_with(PREFIX)) {
        return text;
    }
    const auto crypt = this->crypt();
    if (!crypt) {
        return text;
    }
    try {
        return std::string(PREFIX) + to_base64(crypt->protect(text, DESCRIPTION));
    } catch (...) {
        secrets_log()->warn("[secrets] chiffrement impossible ({}) — valeur conservée en clair",
                    error_text(std::current_exception()));
        return text;
    }
}

std::string SecretStore::unprotect_text(const std::string& text) const
{
    // Tested before crypt(), so reading clear values never triggers the binding.
    if (!text.starts_with(PREFIX)) {
        return text;
    }
    const auto crypt = this->crypt();
    if (!crypt) {
        secrets_log()->warn("[secrets] valeur chiffrée mais DPAPI indisponible — secret ignoré");
        return {};
    }
    try {
        // Prefix removal, base64, decryption and the UTF-8 check run in that order, and a throw
        // from one of them ends in the same handler. The UTF-8 check matters because the result
        // goes into JSON, whose serialisation rejects invalid UTF-8 by default.
        return strict_utf8(crypt->unprotect(from_base64(std::string_view(text).substr(PREFIX.size()))));
    } catch (...) {
        secrets_log()->warn("[secrets] blob DPAPI illisible ({}) — secret ignoré, il sera redétecté",
                    error_text(std::current_exception()));
        return {};
    }
}

nlohmann::json SecretStore::protect(const nlohmann::json& value) const
{
    if (!value.is_string()) {
        return value;
    }
    return protect_text(value.get_ref<const std::string&>());
}

nlohmann::json SecretStore::unprotect(const nlohmann::json& value) const
{
    if (!value.is_string()) {
        return value;
    }
    return unprotect_text(value.get_ref<const std::string&>());
}

// Keeping the same Json type from input to copy is what preserves the key order of an
// ordered_json. The overloads below instantiate it for both types.
template <typename Json>
Json SecretStore::apply_to_fields(const Json& data, const std::vector<std::string>& fields, bool protecting) const
{
    if (!data.is_object()) {
        return data;
    }
    Json copy = data;
    for (const std::string& field : fields) {
        // find() adds nothing when the field is missing, whereas operator[] on the copy would
        // insert a null.
        const auto found = copy.find(field);
        if (found == copy.end() || !found->is_string() || found->template get_ref<const std::string&>().empty()) {
            continue;
        }
        // `text` refers to the string inside `*found`. The replacement is fully built as a
        // separate string before the assignment overwrites that storage.
        const std::string& text = found->template get_ref<const std::string&>();
        *found = protecting ? protect_text(text) : unprotect_text(text);
    }
    return copy;
}

namespace {

// SECRET_FIELDS holds string views, while apply_to_fields takes owned strings.
std::vector<std::string> default_fields()
{
    return {SECRET_FIELDS.begin(), SECRET_FIELDS.end()};
}

} // namespace

nlohmann::json SecretStore::protect_fields(const nlohmann::json& data) const
{
    return apply_to_fields(data, default_fields(), true);
}

nlohmann::json SecretStore::protect_fields(const nlohmann::json& data, const std::vector<std::string>& fields) const
{
    return apply_to_fields(data, fields, true);
}

nlohmann::json SecretStore::unprotect_fields(const nlohmann::json& data) const
{
    return apply_to_fields(data, default_fields(), false);
}

nlohmann::json SecretStore::unprotect_fields(const nlohmann::json& data, const std::vector<std::string>& fields) const
{
    return apply_to_fields(data, fields, false);
}

nlohmann::ordered_json SecretStore::protect_fields(const nlohmann::ordered_json& data) const
{
    return apply_to_fields(data, default_fields(), true);
}

nlohmann::ordered_json SecretStore::protect_fields(const nlohmann::ordered_json& data,
                                                   const std::vector<std::string>& fields) const
{
    return apply_to_fields(data, fields, true);
}

nlohmann::ordered_json SecretStore::unprotect_fields(const nlohmann::ordered_json& data) const
{
    return apply_to_fields(data, default_fields(), false);
}

nlohmann::ordered_json SecretStore::unprotect_fields(const nlohmann::ordered_json& data,
                                                     const std::vector<std::string>& fields) const
{
    return apply_to_fields(data, fields, false);
}

bool SecretStore::harden_directory_acl(const std::filesystem::path& directory) const
{
    const auto& acl = options_.directory_acl;
    // Two separate try blocks give two log levels: functions that cannot be bound are a debug
    // message, a failure on the given folder is a warning.
    try {
        if (!acl) {
            throw std::runtime_error("fonctions de sécurité absentes");
        }
        acl->bind_security_functions();
    } catch (...) {
        secrets_log()->debug("[secrets] durcissement ACL indisponible ({})", error_text(std::current_exception()));
        return false;
    }
    try {
        // The account's identifier is obtained before the folder is touched, so a failure here
        // leaves its access list as it was.
        const std::vector<std::string> sids = platform::hardened_acl_sids(acl->current_account_sid());
        acl->set_protected_dacl(directory, sids);
        secrets_log()->info("[secrets] ACL durcie sur {}", core::utf8_of_path(directory));
        return true;
    } catch (...) {
        secrets_log()->warn("[secrets] durcissement ACL de {} impossible ({})", core::utf8_of_path(directory),
                            error_text(std::current_exception()));
        return false;
    }
}

bool SecretStore::maybe_harden_directory_acl(const std::filesystem::path& directory) const
{
    std::optional<std::string> flag;
    // A lookup that throws counts as an unset variable, which refuses the hardening.
    try {
        if (options_.environment) {
            flag = options_.environment(std::string(ACL_ENV_FLAG));
        }
    } catch (...) {
        flag.reset();
    }
    if (!acl_hardening_allowed(flag)) {
        return false;
    }
    return harden_directory_acl(directory);
}

std::shared_ptr<const SecretStore> make_machine_secret_store()
{
    // The default folder is looked up inside the lambda, hence at the first crypt() and not when
    // the store is built.
    return std::make_shared<const SecretStore>(SecretStoreOptions{
        .bind_protection = [] { return platform::bind_machine_protection(platform::default_machine_key_folder()); },
        .directory_acl = platform::make_directory_acl(),
        .environment = platform::process_environment(),
    });
}

std::shared_ptr<const SecretStore> make_machine_secret_store(const std::filesystem::path& key_folder)
{
    // `key_folder` is captured by copy because the binder runs later, when the caller's path may
    // be gone.
    return std::make_shared<const SecretStore>(SecretStoreOptions{
        .bind_protection = [key_folder] { return platform::bind_machine_protection(key_folder); },
        .directory_acl = platform::make_directory_acl(),
        .environment = platform::process_environment(),
    });
}

} // namespace velmora::infra
