#include "support/pdf_render.h"

#include <algorithm>
#include <string>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace velmora::testing {

std::vector<QImage> render_pdf(const std::filesystem::path& pdf, const std::filesystem::path& work_dir)
{
    const std::filesystem::path out = work_dir / "rendered";
    std::filesystem::create_directories(out);
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                   QString::fromStdString(pdf.string()), QString::fromStdString((out / "page").string())});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return {};
    }
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(out, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<QImage> pages;
    for (const std::string& name : names) {
        pages.emplace_back(QString::fromStdString((out / name).string()));
    }
    std::filesystem::remove_all(out);
    return pages;
}

} // namespace velmora::testing
