#include "identity/scan_douchette.h"
#include "platform/desk/in_memory_raw_input.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "core/log.h"

#include "support/log_capture.h"

namespace velmora::identity {
namespace scan_douchette_test {

using platform::InMemoryRawInputSource;
using SetupStep = platform::InMemoryRawInputSource::SetupStep;

constexpr const char* EAN_VALIDE = "4006381333931";
constexpr platform::RawDeviceHandle SCANNER = 0x51;
constexpr platform::RawDeviceHandle CLAVIER = 0x52;
const std::u16string CHEMIN_SCANNER = u"\\\\?\\HID#VID_0c2e&PID_0b61#7&1a2b3c&0&0000#{884b96c3-56ef-11d1-bc8c}";
const std::u16string CHEMIN_CLAVIER = u"\\\\?\\ACPI#PNP0303#4&2f9a1b7&0#{884b96c3-56ef-11d1-bc8c}";

TEST(ScanLogger, WritesWhereEveryOtherLoggerWrites)
{
    // The shared sink carries the program's handlers and their guard: the scanner's lines reach the log file.
    const auto handler = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4);
    core::shared_log_sink()->add_sink(handler);
    scan_logger()->warn("[SCAN] ecoute Raw Input indisponible: test");
    core::shared_log_sink()->remove_sink(handler);

    const auto records = handler->last_raw();
    ASSERT_EQ(records.size(), 1U);
    const auto& record = records[0];
    EXPECT_EQ(std::string(record.logger_name.begin(), record.logger_name.end()), "velmora_vaccins");
    EXPECT_EQ(std::string(record.payload.begin(), record.payload.end()), "[SCAN] ecoute Raw Input indisponible: test");
}

TEST(NomAppareil, ModelOrShortDigestNeverThePath)
{
    EXPECT_EQ(nom_appareil(u"HID#VID_abcd&PID_12ef#x"), "VID_ABCD&PID_12EF");
    EXPECT_EQ(nom_appareil(u"VID_1111&PID_2222 then VID_3333&PID_4444"), "VID_1111&PID_2222");
    // SHA-1 of the empty text begins da39a3ee.
    EXPECT_EQ(nom_appareil(u""), "hid_da39a3ee");
    for (const std::u16string& chemin : {std::u16string(u"HID#vid_abcd&pid_12ef#x"), CHEMIN_CLAVIER}) {
        const std::string nom = nom_appareil(chemin);
        ASSERT_EQ(nom.size(), 12U);
        EXPECT_EQ(nom.substr(0, 4), "hid_");
        EXPECT_EQ(nom.find_first_not_of("0123456789abcdef", 4), std::string::npos) << nom;
    }
    EXPECT_NE(nom_appareil(u"HID#vid_abcd&pid_12ef#x"), nom_appareil(CHEMIN_CLAVIER));
    // An unpaired surrogate is hashed as a question mark.
    EXPECT_EQ(nom_appareil(std::u16string(1, char16_t(0xD800))), nom_appareil(u"?"));
}

// A listener over the in-memory source, driven on the test's thread with a manual clock.
class EcouteurTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source->set_device_path(SCANNER, CHEMIN_SCANNER);
        source->set_device_path(CLAVIER, CHEMIN_CLAVIER);
    }

    std::unique_ptr<EcouteurRawInput> ecouteur(ScanCallback on_scan = {})
    {
        if (!on_scan) {
            on_scan = [this](const std::string& appareil, const std::string& code, const std::string&, long long,
                             int) { scans.emplace_back(appareil + " " + code); };
        }
        auto decodeur = std::make_unique<Decodeur>(DecodeurOptions{.on_scan = std::move(on_scan), .clock = clock});
        return std::make_unique<EcouteurRawInput>(std::move(decodeur), source,
                                                  [this](const std::string& raison) { indisponible.push_back(raison); });
    }

    // Queues each key as a press and a release, 10 ms apart on the clock the decoder reads.
    void frappe(platform::RawDeviceHandle device, const std::string& touches)
    {
        for (const char c : touches) {
            const int vk = c == '\n' ? WIN_VK_RETURN : static_cast<int>(c);
            source->push_key(device, vk, true);
            source->push_key(device, vk, false);
        }
    }

    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(0.0, 100.0);
    std::shared_ptr<InMemoryRawInputSource> source = std::make_shared<InMemoryRawInputSource>(clock);
    std::vector<std::string> scans;
    std::vector<std::string> indisponible;
};

struct CasInstallation {
    const char* nom;
    SetupStep etape;
    int erreur_win32;
    std::optional<std::string> erreur;
};

class EcouteurInstallation : public EcouteurTest, public ::testing::WithParamInterface<CasInstallation> {};

TEST_P(EcouteurInstallation, FailureEndsTheListenerWithItsText)
{
    const CasInstallation& cas = GetParam();
    source->fail_step(cas.etape, cas.erreur_win32);
    scan_logger();
    velmora::testing::LogCapture log("velmora_vaccins");
    auto listener = ecouteur();

    EXPECT_EQ(listener->preparer(), !cas.erreur.has_value());
    EXPECT_TRUE(listener->pret().is_set());
    EXPECT_EQ(listener->erreur(), cas.erreur);
    if (cas.erreur) {
        EXPECT_EQ(indisponible, std::vector<std::string>{*cas.erreur});
        EXPECT_EQ(log.messages(spdlog::level::warn),
                  std::vector<std::string>{"[SCAN] ecoute Raw Input indisponible: " + *cas.erreur});
        EXPECT_FALSE(source->window_alive());
        EXPECT_FALSE(listener->pomper());
    } else {
        EXPECT_TRUE(indisponible.empty());
        EXPECT_TRUE(source->keyboard_sink_registered());
        EXPECT_EQ(source->timer_period_ms(),
                  cas.etape == SetupStep::start_timer ? std::nullopt : std::optional<unsigned>(SCAN_TIMER_MS));
        EXPECT_TRUE(listener->pomper());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EcouteurInstallation,
    ::testing::Values(CasInstallation {"ClassRefused", SetupStep::register_class, 5, "RegisterClassW 5"},
                      CasInstallation {"ClassAlreadyRegistered", SetupStep::register_class,
                                       platform::WIN_ERROR_CLASS_ALREADY_EXISTS, std::nullopt},
                      CasInstallation {"ClassFailedWithoutError", SetupStep::register_class, 0, std::nullopt},
                      CasInstallation {"NoWindow", SetupStep::create_window, 8, "CreateWindowExW"},
                      CasInstallation {"NoRegistration", SetupStep::register_devices, 87, "RegisterRawInputDevices"},
                      CasInstallation {"TimerRefusedIsIgnored", SetupStep::start_timer, 8, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.nom); });

TEST_F(EcouteurTest, SecondListenerOfTheProcessAcceptsTheRegisteredClass)
{
    auto premier = ecouteur();
    ASSERT_TRUE(premier->preparer());
    auto second = ecouteur();
    EXPECT_TRUE(second->preparer());
    EXPECT_EQ(second->erreur(), std::nullopt);
}

TEST_F(EcouteurTest, EachDeviceBurstIsDecodedUnderItsOwnIdentity)
{
    auto listener = ecouteur();
    ASSERT_TRUE(listener->preparer());
    const std::string code = EAN_VALIDE;
    for (std::size_t i = 0; i < code.size(); ++i) {
        // Keys of the scanner and of the keyboard interleaved: separate bursts.
        source->push_key(SCANNER, code[i], true);
        source->push_key(CLAVIER, code[i], true);
        source->push_key(SCANNER, code[i], false);
    }
    source->push_key(SCANNER, WIN_VK_RETURN, true);
    source->push_key(0, WIN_VK_LSHIFT, true);
    frappe(0, "4006381333931\n");
    source->push_key(CLAVIER, WIN_VK_RETURN, true);
    EXPECT_TRUE(listener->pomper());

    const std::string sans_poignee = nom_appareil(u"");
    EXPECT_EQ(scans, (std::vector<std::string>{"VID_0C2E&PID_0B61 " + code, sans_poignee + " " + code,
                                               nom_appareil(CHEMIN_CLAVIER) + " " + code}));
    // The device path is asked once per handle, then served from the cache.
    EXPECT_EQ(source->device_path_queries(SCANNER), 1);
    EXPECT_EQ(source->device_path_queries(CLAVIER), 1);
    EXPECT_EQ(source->device_path_queries(0), 1);
}

TEST_F(EcouteurTest, UnreadableDevicePathSharesTheEmptyPathIdentity)
{
    auto listener = ecouteur();
    ASSERT_TRUE(listener->preparer());
    frappe(0x99, std::string(EAN_VALIDE) + "\n");
    listener->pomper();
    EXPECT_EQ(scans, std::vector<std::string>{nom_appareil(u"") + " " + EAN_VALIDE});
}

TEST_F(EcouteurTest, TimerTicksJudgeBurstsWithoutTerminator)
{
    auto listener = ecouteur();
    ASSERT_TRUE(listener->preparer());
    frappe(SCANNER, EAN_VALIDE);
    EXPECT_TRUE(listener->pomper());
    clock->advance(0.2);
    EXPECT_TRUE(listener->pomper());
    EXPECT_TRUE(scans.empty()) << "0.2 s of silence is not yet a finished burst";
    clock->advance(0.2);
    EXPECT_TRUE(listener->pomper());
    EXPECT_EQ(scans, std::vector<std::string>{"VID_0C2E&PID_0B61 " + std::string(EAN_VALIDE)});
}

TEST_F(EcouteurTest, AFailingEventIsDroppedAndListeningGoesOn)
{
    int appels = 0;
    auto listener = ecouteur([&](const std::string&, const std::string&, const std::string&, long long, int) {
        if (++appels == 1) {
            throw std::runtime_error("tracker down");
        }
    });
    ASSERT_TRUE(listener->preparer());
    frappe(SCANNER, std::string(EAN_VALIDE) + "\n");
    source->push_record(std::nullopt);
    source->push_record(platform::RawInputRecord {platform::WIN_RIM_TYPEMOUSE, SCANNER, 0, '4'});
    source->push_other();
    frappe(SCANNER, std::string(EAN_VALIDE) + "\n");
    EXPECT_TRUE(listener->pomper());
    EXPECT_EQ(appels, 2);
    EXPECT_EQ(listener->decodeur().contenu_tampons(), "");
    EXPECT_EQ(listener->erreur(), std::nullopt);
}

TEST_F(EcouteurTest, GetMessageErrorEndsLikeAStop)
{
    auto listener = ecouteur();
    ASSERT_TRUE(listener->preparer());
    source->push_failure();
    frappe(SCANNER, std::string(EAN_VALIDE) + "\n");
    EXPECT_FALSE(listener->pomper());
    EXPECT_TRUE(scans.empty());
    EXPECT_EQ(listener->erreur(), std::nullopt);
    EXPECT_TRUE(indisponible.empty());
    EXPECT_FALSE(source->window_alive());
    EXPECT_TRUE(listener->pret().is_set());
}

TEST_F(EcouteurTest, StopBeforeRegistrationDoesNothing)
{
    auto listener = ecouteur();
    listener->arreter();
    ASSERT_TRUE(listener->preparer());
    EXPECT_TRUE(listener->pomper());
    listener->arreter();
    EXPECT_FALSE(listener->pomper());
    EXPECT_FALSE(source->window_alive());
}

// A source whose window creation fails with its own long text.
class SourceBavarde final : public platform::RawInputSource {
public:
    platform::RawInputStep register_window_class(const std::string&) override { return {}; }
    platform::RawInputStep create_message_window(const std::string&, const std::string&) override
    {
        throw std::runtime_error(std::string(300, 'x'));
    }
    platform::RawInputStep register_keyboard_sink() override { return {}; }
    platform::RawInputThreadId current_thread_id() override { return 7; }
    platform::RawInputStep start_timer(unsigned, unsigned) override { return {}; }
    platform::RawInputMessage wait_message() override { return {platform::RawInputMessage::Kind::quit, {}}; }
    std::optional<platform::RawInputMessage> poll_message() override { return std::nullopt; }
    std::optional<std::u16string> device_path(platform::RawDeviceHandle) override { return std::nullopt; }
    void destroy_window() override {}
    bool post_quit(platform::RawInputThreadId) override { return true; }
};

TEST_F(EcouteurTest, FailureTextIsCutToTwoHundredCharacters)
{
    std::vector<std::string> raisons;
    EcouteurRawInput listener(std::make_unique<Decodeur>(), std::make_shared<SourceBavarde>(),
                              [&](const std::string& raison) { raisons.push_back(raison); });
    listener.run();
    EXPECT_EQ(listener.erreur(), std::string(200, 'x'));
    EXPECT_EQ(raisons, std::vector<std::string>{std::string(200, 'x')});
    EXPECT_TRUE(listener.pret().is_set());
}

TEST_F(EcouteurTest, ThreadListensUntilStopped)
{
    {
        auto listener = ecouteur();
        listener->start();
        ASSERT_TRUE(listener->pret().wait(5.0));
        EXPECT_TRUE(listener->en_vie());
        EXPECT_TRUE(source->keyboard_sink_registered());
        frappe(SCANNER, std::string(EAN_VALIDE) + "\n");
        listener->arreter();
        // Destroying the listener joins its thread once the queue up to the stop has been handled.
    }
    EXPECT_EQ(scans, std::vector<std::string>{"VID_0C2E&PID_0B61 " + std::string(EAN_VALIDE)});
    EXPECT_FALSE(source->window_alive());
    EXPECT_TRUE(indisponible.empty());
}

// ---- stand-alone start ---------------------------------------------------------------------------------------

class SondeEnregistree final : public SondePanier {
public:
    void scan(const ScanSonde& scan) override
    {
        const std::lock_guard lock(mutex);
        scans.push_back(scan);
    }
    void scan_rejet(const RejetSonde& rejet) override
    {
        {
            const std::lock_guard lock(mutex);
            rejets.push_back(rejet);
        }
        rejet_recu.set();
    }
    core::Event rejet_recu;
    std::mutex mutex;
    std::vector<ScanSonde> scans;
    std::vector<RejetSonde> rejets;
};

class DemarrageTest : public ::testing::Test {
protected:
    ModulesHote hote()
    {
        return {.charger_repere_stats =
                    [this]() -> IncrementCompteur {
                        return [this](const std::string& nom) {
                            const std::lock_guard lock(mutex);
                            compteurs.push_back(nom);
                            if (compteurs.size() >= attendus) {
                                assez.set();
                            }
                        };
                    },
                .charger_sonde_panier = [this] { return sonde; },
                .source = [this] { return source; },
                .clock = clock};
    }
    std::vector<std::string> lus()
    {
        const std::lock_guard lock(mutex);
        return compteurs;
    }

    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(0.0, 100.0);
    std::shared_ptr<InMemoryRawInputSource> source = std::make_shared<InMemoryRawInputSource>(clock);
    std::shared_ptr<SondeEnregistree> sonde = std::make_shared<SondeEnregistree>();
    std::mutex mutex;
    std::vector<std::string> compteurs;
    std::size_t attendus = 0;
    core::Event assez;
};

TEST_F(DemarrageTest, CountsScansAndRejectionsAndFeedsTheProbe)
{
    source->set_device_path(SCANNER, CHEMIN_SCANNER);
    scan_logger();
    velmora::testing::LogCapture log("velmora_vaccins");
    DemarrageAutonome demarrage(hote());
    std::vector<std::string> codes;
    auto listener = demarrage.demarrer([] { return true; }, [&](const std::string& code) { codes.push_back(code); });
    ASSERT_TRUE(listener->pret().wait(5.0));
    EXPECT_EQ(demarrage.demarrer(), listener);

    for (const std::string& touches : {std::string(EAN_VALIDE) + "\n", std::string(EAN_VALIDE) + "\n",
                                      std::string("12345678\n")}) {
        for (const char c : touches) {
            source->push_key(SCANNER, c == '\n' ? WIN_VK_RETURN : c, true);
        }
    }
    // The rejection comes last, and the probe hears of it after the counters.
    ASSERT_TRUE(sonde->rejet_recu.wait(5.0));
    listener->arreter();

    EXPECT_EQ(lus(), (std::vector<std::string>{"scan_ean13", "scan_appareil_nouveau", "scan_pendant_vente",
                                               "scan_ean13", "scan_pendant_vente", "scan_rejet_longueur"}));
    EXPECT_EQ(codes, (std::vector<std::string>{EAN_VALIDE, EAN_VALIDE}));
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SCAN] premier code valide recu de VID_0C2E&PID_0B61 (ean13, 13 touches en").size(),
              1U);
    const std::lock_guard lock(sonde->mutex);
    ASSERT_EQ(sonde->scans.size(), 2U);
    EXPECT_EQ(sonde->scans[0].vente_visible, true);
    EXPECT_EQ(sonde->scans[0].type_code, "ean13");
    ASSERT_EQ(sonde->rejets.size(), 1U);
    EXPECT_EQ(sonde->rejets[0].raison, "longueur");
    EXPECT_EQ(sonde->rejets[0].longueur, 8);
}

TEST_F(DemarrageTest, FailedListenerIsReplacedAtTheNextStart)
{
    source->fail_step(SetupStep::register_devices, 5);
    attendus = 1;
    DemarrageAutonome demarrage(hote());
    auto premier = demarrage.demarrer();
    ASSERT_TRUE(assez.wait(5.0));
    ASSERT_TRUE(premier->pret().wait(5.0));
    EXPECT_EQ(lus(), std::vector<std::string>{"scan_indisponible"});
    EXPECT_FALSE(premier->en_vie());

    source = std::make_shared<InMemoryRawInputSource>(clock);
    auto second = demarrage.demarrer();
    EXPECT_NE(second, premier);
    ASSERT_TRUE(second->pret().wait(5.0));
    EXPECT_EQ(second->erreur(), std::nullopt);
}

TEST_F(DemarrageTest, MissingCountersModuleFailsTheCall)
{
    ModulesHote sans_compteurs = hote();
    sans_compteurs.charger_repere_stats = []() -> IncrementCompteur { throw std::runtime_error("no module"); };
    DemarrageAutonome demarrage(std::move(sans_compteurs));
    EXPECT_THROW(demarrage.demarrer(), std::runtime_error);
}

} // namespace
} // namespace velmora::identity
