#include "trevalix/trevalix_log.h"

#include "core/log.h"

namespace velmora::trevalix {

std::shared_ptr<spdlog::logger> trevalix_log()
{
    return core::logger(TREVALIX_LOGGER);
}

std::string short_id(std::string_view client_id)
{
    return std::string(client_id.substr(0, 8));
}

std::string first_characters(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    std::size_t seen = 0;
    while (end < text.size()) {
        const auto lead = static_cast<unsigned char>(text[end]);
        if ((lead & 0xC0U) != 0x80U) {
            if (seen == count) {
                break;
            }
            ++seen;
        }
        ++end;
    }
    return std::string(text.substr(0, end));
}

} // namespace velmora::trevalix
