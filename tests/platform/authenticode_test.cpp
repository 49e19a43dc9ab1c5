#include "platform/desk/authenticode.h"

#include <fstream>
#include <optional>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/fake_release_server.h"

namespace authenticode_test {

using velmora::platform::authenticode_signature;
using velmora::testing::ReleasePublisher;
using velmora::testing::signed_package;
using velmora::testing::tampered_package;

std::filesystem::path write(const QTemporaryDir& dir, const std::string& name, const std::string& bytes)
{
    const auto path = std::filesystem::path(dir.path().toStdString()) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(Authenticode, AnswersAsWindowsReportsEachKindOfPackage)
{
    const auto& publisher = ReleasePublisher::shared();
    const std::string payload = "MSI payload of release 2.4.1";
    const std::string good = signed_package(payload, publisher.signer);
    QTemporaryDir dir;

    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::filesystem::path> roots;
        std::string status;
        std::optional<std::string> subject;
    };
    const Case cases[] = {
        {"valid.msi", good, publisher.root.cert_path, "Valid", publisher.signer.subject},
        {"tampered.msi", tampered_package(good, payload), publisher.root.cert_path, "HashMismatch",
         publisher.signer.subject},
        {"unsigned.msi", payload, publisher.root.cert_path, "NotSigned", std::nullopt},
        {"empty.msi", "", publisher.root.cert_path, "NotSigned", std::nullopt},
        {"foreign.msi", signed_package(payload, publisher.untrusted), publisher.root.cert_path, "NotTrusted",
         publisher.untrusted.subject},
        {"no-roots.msi", good, std::nullopt, "NotTrusted", publisher.signer.subject},
    };
    for (const auto& c : cases) {
        const auto signature = authenticode_signature(write(dir, c.name, c.bytes), c.roots);
        ASSERT_TRUE(signature.has_value()) << c.name;
        EXPECT_EQ(signature->status, c.status) << c.name;
        EXPECT_EQ(signature->signer_subject, c.subject) << c.name;
    }
    EXPECT_EQ(publisher.signer.subject, "CN=VELMORA SAS, O=Velmora, C=FR");
}

TEST(Authenticode, AMissingFileHasNoSignatureObject)
{
    QTemporaryDir dir;
    EXPECT_FALSE(authenticode_signature(std::filesystem::path(dir.path().toStdString()) / "absent.msi",
                                        ReleasePublisher::shared().root.cert_path)
                     .has_value());
}

} // namespace authenticode_test
