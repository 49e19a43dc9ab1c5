#include "trevalix/key_provider.h"

#include <exception>
#include <typeinfo>

#include "core/exception_barrier.h"

namespace velmora::trevalix {

KeyProvider constant_key(std::string key)
{
    return [key = std::move(key)] { return key; };
}

std::string read_key(const KeyProvider& provider, const std::shared_ptr<spdlog::logger>& log,
                     const std::string& prefix)
{
    if (!provider) {
        return {};
    }
    try {
        return provider();
    } catch (const std::exception& error) {
        log->debug("{}fournisseur de clé en erreur : {}", prefix, core::demangled_type_name(&typeid(error)));
    } catch (...) {
        log->debug("{}fournisseur de clé en erreur : {}", prefix, core::demangled_type_name(nullptr));
    }
    return {};
}

} // namespace velmora::trevalix
