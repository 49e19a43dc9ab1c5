#include "trevalix/spool_fixture.h"

#include <chrono>

#include "trevalix/protected_files.h"

namespace velmora::trevalix::testing {

std::string sample_pdf(std::string_view marker)
{
    std::string pdf = "%PDF-1.4\n% " + std::string(marker) + "\n";
    pdf += std::string(300, 'x');
    return pdf + "\n%%EOF\n";
}

bool loopback_or_https(std::string_view url)
{
    return url.starts_with("https://") || url.starts_with("http://127.0.0.1");
}

std::filesystem::path SpoolFixture::spool_dir() const
{
    return std::filesystem::path(dir.path().toStdString()) / "trevalix" / "spool";
}

std::shared_ptr<UploadSpool> SpoolFixture::make_spool(const std::string& num_pharma, const std::string& key,
                                                      std::function<void(const std::string&)> on_uploaded)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    clock->set_wall(std::chrono::duration<double>(now).count());
    return UploadSpool::create({.spool_dir = spool_dir(),
                                .endpoint = {.base_url = hds.base_url() + "//",
                                             .num_pharma = num_pharma,
                                             .api_key = constant_key(key),
                                             .url_allowed = loopback_or_https},
                                .on_uploaded = std::move(on_uploaded),
                                .protection = protection,
                                .clock = clock});
}

std::string SpoolFixture::unsealed(const std::filesystem::path& path) const
{
    return read_sealed(path, *protection, SPOOL_MAX_PDF_BYTES);
}

} // namespace velmora::trevalix::testing
