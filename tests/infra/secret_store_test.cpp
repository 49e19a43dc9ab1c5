#include "infra/secret_store.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "platform/desk/machine_key_protection.h"
#include "platform/desk/recording_directory_acl.h"
#include "support/log_capture.h"

namespace velmora::infra {
namespace secret_store_test {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using spdlog::level::debug;
using spdlog::level::info;
using spdlog::level::warn;

// The messages are cut where the error detail goes. That detail varies with the failure, so the
// tests match only the fixed start and end.
const std::string UNREADABLE = "[secrets] blob DPAPI illisible (";
const std::string UNREADABLE_END = ") — secret ignoré, il sera redétecté";
const std::string UNAVAILABLE = "[secrets] DPAPI indisponible (";
const std::string UNAVAILABLE_END = ") — secrets laissés en clair";
const std::string PROTECTED_BUT_UNAVAILABLE = "[secrets] valeur chiffrée mais DPAPI indisponible — secret ignoré";

bool ends_with(const std::string& text, const std::string& end)
{
    // The size test must come first: with a shorter text the unsigned subtraction would wrap to a
    // huge position and compare would throw std::out_of_range.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The returned function owns the map, so it stays valid after the caller's variables are gone. An
// unlisted name gives nullopt, which is distinct from a variable set to an empty text.
platform::EnvironmentLookup environment_of(std::map<std::string, std::string> variables)
{
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional(it->second);
    };
}

// A machine protection whose every call fails, for the encryption-failure path.
class FailingProtection final : public platform::MachineProtection {
public:
    std::string protect(std::string_view, std::string_view) const override
    {
        // The message is searched for in the warning later, which shows that the cause of the
        // failure reaches the log.
        throw platform::WinError(platform::WIN_NTE_BAD_DATA, "échec simulé");
    }
    std::string unprotect(std::string_view) const override
    {
        throw platform::WinError(platform::WIN_NTE_BAD_DATA, "échec simulé");
    }
    std::string_view name() const override { return "échec simulé"; }
};

// The stores made by store_on hold a binder that refers back to this object, so they must not
// outlive the test.
class SecretStoreTest : public ::testing::Test {
protected:
    fs::path folder(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }

    // A store on the machine whose key lives in `key_folder`, counting its binding attempts.
    std::unique_ptr<SecretStore> store_on(const fs::path& key_folder,
                                          std::shared_ptr<const platform::DirectoryAcl> acl = nullptr,
                                          platform::EnvironmentLookup environment = {})
    {
        return std::make_unique<SecretStore>(SecretStoreOptions{
            .bind_protection =
                [this, key_folder] {
                    // Counted before the binding is tried, so attempts that fail are included. The
                    // folder is captured by value because the store can call the binder after
                    // store_on has returned.
                    ++bindings_;
                    return platform::bind_machine_protection(key_folder);
                },
            .directory_acl = std::move(acl),
            .environment = std::move(environment),
        });
    }

    // The protected form of raw bytes on the machine of `key_folder`.
    static std::string protected_bytes(const fs::path& key_folder, const std::string& bytes)
    {
        // Goes round the store and uses the key protection directly, so a test can wrap bytes that
        // are not valid text and still get a value that decrypts.
        const std::string blob = platform::MachineKeyProtection(key_folder).protect(bytes, DESCRIPTION);
        return std::string(PREFIX) + QByteArray::fromStdString(blob).toBase64().toStdString();
    }

    QTemporaryDir dir_;
    // Atomic because the binder runs in whichever thread first uses the store.
    std::atomic<int> bindings_ = 0;
    velmora::testing::LogCapture log_{SECRET_STORE_LOGGER};
};

TEST_F(SecretStoreTest, RoundTripOnOneMachineInStoredForm)
{
    const auto store = store_on(folder("machine"));
    for (const std::string clear : {"motdepasse", "Pharmacie Éléonore — 10 € ✓ 😀", "jeton-123"}) {
        const json stored = store->protect(clear);
        ASSERT_TRUE(stored.is_string());
        const std::string text = stored.get<std::string>();
        EXPECT_TRUE(is_protected(stored));
        // The prefix, then at least one character of the standard base64 alphabet, then at most
        // two padding signs. Line breaks are not accepted in what the store writes, though they
        // are tolerated when reading.
        EXPECT_TRUE(QRegularExpression("^dpapi:[A-Za-z0-9+/]+={0,2}$").match(QString::fromStdString(text)).hasMatch())
            << text;
        EXPECT_EQ(text.find(clear), std::string::npos);
        EXPECT_EQ(store->unprotect(stored), clear);
        EXPECT_EQ(store->protect(stored), stored) << "protecting twice gives the result of protecting once";
    }
    // Another process of the same machine (another store, same key) reads it too.
    EXPECT_EQ(store_on(folder("machine"))->unprotect(store->protect("partagé")), "partagé");
    // Characters outside the base64 alphabet are skipped before decoding.
    std::string wrapped = store->protect("abc").get<std::string>();
    // The prefix takes the first 6 characters, so position 10 falls after the fourth base64
    // character and leaves the prefix intact.
    wrapped.insert(10, "\r\n ");
    EXPECT_EQ(store->unprotect(wrapped), "abc");
    EXPECT_EQ(bindings_, 2) << "each of the two stores binds once and reuses the facility";
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SecretStoreTest, ValuesOtherThanClearTextsPassThrough)
{
    const auto store = store_on(folder("machine"));
    // "dpapi:pas du base64 !" comes back as it is because the prefix alone marks a text as
    // protected; what follows is not examined. Arrays and objects are not searched for texts to
    // protect.
    const std::vector<json> unchanged_by_protect = {
        nullptr, 12, 3.5, true, "", "dpapi:pas du base64 !", json::array({"secret"}), json{{"password", "p"}}};
    for (const json& value : unchanged_by_protect) {
        EXPECT_EQ(store->protect(value), value) << value.dump();
    }
    // The prefix is case-sensitive, so "DPAPI:AAAA" is an ordinary clear text. Texts stored before
    // protection was in use are therefore read unchanged and without a warning.
    const std::vector<json> unchanged_by_unprotect = {
        nullptr, 7, false, "", "clair écrit avant", "DPAPI:AAAA", json::array({"dpapi:AAAA"}), json::object()};
    for (const json& value : unchanged_by_unprotect) {
        EXPECT_EQ(store->unprotect(value), value) << value.dump();
    }
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SecretStoreTest, IsProtectedOnlyForTextsWithTheExactPrefix)
{
    // Only the six exact characters at the very start count. "dpapi:" with nothing after it is
    // already protected, while a leading space or a missing colon makes the text clear.
    const std::vector<std::pair<json, bool>> cases = {
        {"dpapi:AAAA", true}, {"dpapi:", true},    {"DPAPI:AAAA", false},           {"Dpapi:AAAA", false},
        {" dpapi:AAAA", false}, {"dpapi", false}, {nullptr, false},              {42, false},
        {json::array({"dpapi:AAAA"}), false},      {json{{"dpapi:", "x"}}, false},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(is_protected(value), expected) << value.dump();
        EXPECT_EQ(is_protected(ordered_json(value)), expected) << value.dump();
    }
}

TEST_F(SecretStoreTest, UnreadableProtectedValuesGiveEmptyTextAndWarning)
{
    const auto store = store_on(folder("machine"));
    // A second key folder stands for a second machine: the value is well formed but was made with
    // another key.
    const std::string from_other_machine = store_on(folder("other-machine"))->protect("secret").get<std::string>();
    struct Case {
        const char* what;
        std::string value;
    };
    // The cases fail at successive stages: first the key, then the base64 form (nothing to decode,
    // a length that is no multiple of 4, padding in the middle), then the blob. The last one
    // decrypts correctly and is refused only because its bytes are not valid UTF-8.
    const std::vector<Case> cases = {
        {"another machine", from_other_machine},
        {"prefix alone", "dpapi:"},
        {"wrong base64 length", "dpapi:QUJDRA"},
        {"misplaced padding", "dpapi:QU=JDRA="},
        {"not a blob", "dpapi:QUJDRA=="},
        {"not UTF-8", protected_bytes(folder("machine"), "\xC3\x28 invalide")},
    };
    for (const Case& c : cases) {
        // The capture keeps the lines of earlier cases, so the count is taken anew each time to
        // prove exactly one new warning per value.
        const auto before = log_.messages(warn).size();
        EXPECT_EQ(store->unprotect(c.value), "") << c.what;
        const auto warnings = log_.messages(warn);
        ASSERT_EQ(warnings.size(), before + 1) << c.what;
        EXPECT_TRUE(warnings.back().starts_with(UNREADABLE) && ends_with(warnings.back(), UNREADABLE_END))
            << warnings.back();
    }
}

TEST_F(SecretStoreTest, UnusableStoreKeepsClearTextsAndWarnsOnce)
{
    // An ordinary file sits where the key folder should be, which makes the binding fail.
    const fs::path not_a_folder = folder("plain-file");
    ASSERT_TRUE(core::unheld::write_file_atomic(not_a_folder, "x"));
    const auto store = store_on(not_a_folder);
    const std::string protected_elsewhere = store_on(folder("machine"))->protect("secret").get<std::string>();

    EXPECT_EQ(store->protect("motdepasse"), "motdepasse");
    EXPECT_EQ(store->protect("autre"), "autre");
    EXPECT_FALSE(is_protected(store->protect("jeton")));
    // An empty text rather than the "dpapi:" value, so a caller cannot mistake the protected form
    // for the secret.
    EXPECT_EQ(store->unprotect(protected_elsewhere), "");
    EXPECT_EQ(store->unprotect(protected_elsewhere), "");
    EXPECT_EQ(store->unprotect("clair"), "clair");

    // One attempt for the failing store and one for the working store that produced
    // protected_elsewhere.
    EXPECT_EQ(bindings_, 2) << "one attempt per store, never retried";
    const auto warnings = log_.messages(warn);
    // The first protect reports the unavailability and the next two stay silent. Each of the two
    // reads of a protected value adds its own warning, and reading "clair" adds none, which makes
    // 1 + 2 = 3.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_TRUE(warnings[0].starts_with(UNAVAILABLE) && ends_with(warnings[0], UNAVAILABLE_END)) << warnings[0];
    EXPECT_EQ(warnings[1], PROTECTED_BUT_UNAVAILABLE);
    EXPECT_EQ(warnings[2], PROTECTED_BUT_UNAVAILABLE);
    for (const auto& line : log_.lines()) {
        EXPECT_EQ(line.text.find("motdepasse"), std::string::npos);
    }
}

TEST_F(SecretStoreTest, BinderFailuresOfAnyKindMeanUnavailable)
{
    // An empty function, a binder that returns null and one that throws an int. The int does not
    // derive from std::exception, so a handler for that type alone would let it escape.
    const std::vector<MachineProtectionBinder> binders = {
        {},
        [] { return std::shared_ptr<const platform::MachineProtection>(); },
        []() -> std::shared_ptr<const platform::MachineProtection> { throw 42; },
    };
    for (const auto& binder : binders) {
        const SecretStore store({.bind_protection = binder});
        EXPECT_EQ(store.protect("x"), "x");
        EXPECT_EQ(store.unprotect("dpapi:AAAA"), "");
    }
    // Each store warns of the unavailability once, at protect. The later unprotect logs a message
    // with another start, so the count equals the number of binders.
    EXPECT_EQ(log_.messages_starting(warn, UNAVAILABLE).size(), binders.size());
}

TEST_F(SecretStoreTest, EncryptionFailureKeepsTheClearValue)
{
    // Binding succeeds here and only the encryption call throws, so the value is kept through a
    // different path, with a different message, than when no protection can be bound.
    const SecretStore store({.bind_protection = [] { return std::make_shared<const FailingProtection>(); }});
    EXPECT_EQ(store.protect("motdepasse"), "motdepasse");
    const auto warnings = log_.messages(warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("[secrets] chiffrement impossible (")) << warnings[0];
    EXPECT_TRUE(ends_with(warnings[0], ") — valeur conservée en clair")) << warnings[0];
    EXPECT_NE(warnings[0].find("échec simulé"), std::string::npos);
    EXPECT_EQ(warnings[0].find("motdepasse"), std::string::npos);
}

TEST_F(SecretStoreTest, ConcurrentFirstUsesBindOnce)
{
    const auto store = store_on(folder("machine"));
    std::vector<std::string> results(6);
    {
        // The inner block matters: leaving it destroys the jthreads, which joins them, so every
        // result is written before it is read.
        std::vector<std::jthread> callers;
        for (std::size_t i = 0; i < results.size(); ++i) {
            // Each thread writes only its own element and the vector is not resized, so no lock is
            // needed. The index is captured by value because the loop goes on changing it.
            callers.emplace_back([&, i] { results[i] = store->unprotect(store->protect("s")).get<std::string>(); });
        }
    }
    EXPECT_EQ(results, std::vector<std::string>(results.size(), "s"));
    EXPECT_EQ(bindings_, 1);
}

TEST_F(SecretStoreTest, FieldHelpersWorkOnACopyOfTheListedTextFields)
{
    const auto store = store_on(folder("machine"));
    // Covers a filled secret, an empty one, an unrelated text, a number and a nested object. The
    // nested password stays clear because the helper looks only at the top level.
    const json data = {{"token", "jeton"}, {"oracle_password", ""}, {"user", "admin"}, {"port", 1521},
                       {"nested", {{"password", "p"}}}};
    const json original = data;

    const json stored = store->protect_fields(data);
    EXPECT_EQ(data, original) << "the caller's dictionary is never modified";
    EXPECT_TRUE(is_protected(stored["token"]));
    EXPECT_FALSE(stored.contains("password")) << "absent names are not added";
    // The token is removed from both sides, since its protected form cannot be equal to the
    // original; everything left must match exactly.
    json others = stored;
    others.erase("token");
    json original_others = original;
    original_others.erase("token");
    EXPECT_EQ(others, original_others) << "only the listed non-empty texts change";

    EXPECT_EQ(store->unprotect_fields(stored), original);
    // A list given by the caller replaces the default one: with {"user"} the user is protected and
    // the token stays clear.
    EXPECT_TRUE(is_protected(store->protect_fields(data, {"user"})["user"]));
    EXPECT_EQ(store->protect_fields(data, {"user"})["token"], "jeton");

    // One unreadable field becomes an empty text and gives one warning, without preventing the
    // token from being read or the clear user from passing through.
    json mixed = {{"password", "dpapi:QUJDRA=="}, {"token", store->protect("t")}, {"user", "admin"}};
    const json read = store->unprotect_fields(mixed);
    EXPECT_EQ(read, (json{{"password", ""}, {"token", "t"}, {"user", "admin"}}));
    EXPECT_EQ(log_.messages_starting(warn, UNREADABLE).size(), 1u);

    // Values that are not objects come back unchanged, even an array or a text that contains a
    // listed name.
    for (const json& not_a_dictionary : {json(nullptr), json::array({"token", "x"}), json("token")}) {
        EXPECT_EQ(store->protect_fields(not_a_dictionary), not_a_dictionary);
        EXPECT_EQ(store->unprotect_fields(not_a_dictionary), not_a_dictionary);
    }
}

TEST_F(SecretStoreTest, FieldHelpersKeepKeyOrderOfOrderedDictionaries)
{
    const auto store = store_on(folder("machine"));
    // The keys are deliberately not alphabetical: plain json sorts them, so a detour through that
    // type would return alpha, password, token, zeta.
    const ordered_json data = {{"zeta", 1}, {"token", "jeton"}, {"alpha", 2}, {"password", "mdp"}};
    const ordered_json stored = store->protect_fields(data);
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "token", "alpha", "password"}));
    EXPECT_TRUE(is_protected(stored["password"]));
    EXPECT_EQ(store->unprotect_fields(stored), data);
}

TEST(AclFlagTest, OnlyExactlyOneAllowsHardening)
{
    // Whitespace around the value is dropped and the rest must be exactly "1". It is not read as a
    // number, so "01" and "1.0" are refused, and the space inside "1 1" is not removed.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"1", true},      {" 1 ", true},    {"\t1\r\n", true}, {std::nullopt, false}, {"", false},
        {"true", false},  {"yes", false},   {"01", false},     {"1.0", false},        {"1 1", false},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(acl_hardening_allowed(value), expected) << value.value_or("<unset>");
    }
}

class AclHardeningTest : public SecretStoreTest {
protected:
    std::unique_ptr<SecretStore> store_with_flag(const std::string& flag)
    {
        return store_on(folder("machine"), acl_, environment_of({{std::string(ACL_ENV_FLAG), flag}}));
    }

    fs::path secrets_folder() const { return dir_.path().toStdString(); }

    // Shared with every store a test makes, so the test can set the next outcome and read the
    // recorded changes through its own pointer.
    std::shared_ptr<platform::RecordingDirectoryAcl> acl_ = std::make_shared<platform::RecordingDirectoryAcl>();
};

TEST_F(AclHardeningTest, FlagGatesTheHardening)
{
    for (const std::string flag : {"true", "yes", "01", ""}) {
        EXPECT_FALSE(store_with_flag(flag)->maybe_harden_directory_acl(secrets_folder())) << flag;
    }
    EXPECT_FALSE(store_on(folder("machine"), acl_, environment_of({}))->maybe_harden_directory_acl(secrets_folder()));
    // A refusal by the flag comes before any change to the folder's access rights is requested.
    EXPECT_TRUE(acl_->changes().empty());
    EXPECT_TRUE(log_.lines().empty()) << "a refusal logs nothing";

    EXPECT_TRUE(store_with_flag(" 1 ")->maybe_harden_directory_acl(secrets_folder()));
    ASSERT_EQ(acl_->changes().size(), 1u);
    EXPECT_EQ(acl_->changes()[0].directory, secrets_folder());
    // An ordinary account gives three entries. When the account is LocalSystem itself there are
    // two, as it would otherwise be listed twice.
    EXPECT_EQ(acl_->changes()[0].sids.size(), 3u);
    EXPECT_EQ(log_.messages(info), std::vector<std::string>{"[secrets] ACL durcie sur " + secrets_folder().string()});
}

TEST_F(AclHardeningTest, LocalSystemAccountGivesTwoEntriesLocalSystemFirst)
{
    acl_->set_outcome({.current_account_sid = platform::LOCAL_SYSTEM_SID});
    // Called directly, this method does not consult the environment flag; only
    // maybe_harden_directory_acl does. The store here has no environment at all.
    EXPECT_TRUE(store_on(folder("machine"), acl_)->harden_directory_acl(secrets_folder()));
    ASSERT_EQ(acl_->changes().size(), 1u);
    EXPECT_EQ(acl_->changes()[0].sids,
              (std::vector<std::string>{platform::LOCAL_SYSTEM_SID, platform::ADMINISTRATORS_SID}));
}

TEST_F(AclHardeningTest, FailuresReturnFalseWithTheirMessages)
{
    const auto store = store_on(folder("machine"), acl_);
    const fs::path missing = secrets_folder() / "absent";
    EXPECT_FALSE(store->harden_directory_acl(missing));
    const auto warnings = log_.messages(warn);
    ASSERT_EQ(warnings.size(), 1u);
    // Two opening parentheses are expected: one from the message and one from the error's own
    // form, as in "(5, Accès refusé.)" below.
    EXPECT_TRUE(warnings[0].starts_with("[secrets] durcissement ACL de " + missing.string() + " impossible (("))
        << warnings[0];

    acl_->set_outcome({.token_error = platform::WinError(platform::WIN_ERROR_ACCESS_DENIED, "Accès refusé.")});
    EXPECT_FALSE(store->harden_directory_acl(secrets_folder()));
    EXPECT_EQ(log_.messages(warn).back(),
              "[secrets] durcissement ACL de " + secrets_folder().string() + " impossible ((5, Accès refusé.))");

    // Unbindable security functions: debug line, and the next call tries again.
    acl_->set_outcome({.bind_error = platform::WinError(126, "Le module spécifié est introuvable.")});
    EXPECT_FALSE(store->harden_directory_acl(secrets_folder()));
    EXPECT_EQ(log_.messages(debug),
              std::vector<std::string>{
                  "[secrets] durcissement ACL indisponible ((126, Le module spécifié est introuvable.))"});
    // Back to the default outcome on the same store, which now succeeds. An earlier failure is not
    // remembered, unlike a failed binding of the machine protection.
    acl_->set_outcome({});
    EXPECT_TRUE(store->harden_directory_acl(secrets_folder()));

    EXPECT_FALSE(store_on(folder("machine"))->harden_directory_acl(secrets_folder())) << "no security functions";
    // One line from the failed binding above and one from the store created without access-rights
    // functions.
    EXPECT_EQ(log_.messages_starting(debug, "[secrets] durcissement ACL indisponible (").size(), 2u);
    // Of the five calls in this test only the successful one left a recorded change.
    EXPECT_EQ(acl_->changes().size(), 1u);
}

} // namespace
} // namespace velmora::infra
