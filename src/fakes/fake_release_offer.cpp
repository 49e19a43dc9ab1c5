#include "fakes/fake_release_offer.h"

#include <nlohmann/json.hpp>

namespace velmora::fakes {

std::string release_package_name(const std::string& app, const std::string& version)
{
    return "Velmora_" + app + "_" + version + ".msi";
}

std::string unsigned_release_package(const std::string& version)
{
    // An installer's compound-file signature, then text: what a package looks like before anyone signs it.
    return std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "Velmora " + version + " (unsigned test package)\n";
}

void offer_release(FakeServer& server, const std::string& app, const std::string& version)
{
    const std::string name = release_package_name(app, version);
    server.answer_json("GET", CHECK_UPDATE_ROUTE,
                       {{"update_available", true},
                        {"latest_version", version},
                        {"download_url", server.url(std::string(RELEASES_PATH) + name)}});
    server.answer("GET", std::string(RELEASES_PATH) + name,
                  ScriptedAnswer::text(unsigned_release_package(version), 200, "application/octet-stream"));
}

} // namespace velmora::fakes
