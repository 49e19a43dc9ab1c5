#include "core/system_failure.h"

#include "core/error_text.h"
#include "core/utf8_path.h"

namespace velmora::core {

SystemFailure::SystemFailure(std::error_code code, std::string_view step)
    : std::filesystem::filesystem_error(std::string(step), code),
      text_(std::make_shared<const std::string>(std::string(step) + " : " + error_text(code)))
{ }

const char* SystemFailure::what() const noexcept
{
    return text_->c_str();
}

SystemFailure system_failure(std::error_code code, std::string_view step, const std::filesystem::path& path)
{
    return {code, std::string(step) + " " + utf8_of_path(path)};
}

SystemFailure errno_failure(int code, std::string_view step, const std::filesystem::path& path)
{
    return system_failure({code, std::generic_category()}, step, path);
}

std::string system_error_text(const std::system_error& error)
{
    if (const auto* own = dynamic_cast<const SystemFailure*>(&error)) {
        return own->what();
    }
    std::string paths;
    if (const auto* file_error = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        for (const std::filesystem::path* path : {&file_error->path1(), &file_error->path2()}) {
            if (!path->empty()) {
                paths += (paths.empty() ? "" : ", ") + utf8_of_path(*path);
            }
        }
    }
    return paths.empty() ? error_text(error.code()) : paths + " : " + error_text(error.code());
}

} // namespace velmora::core
