#pragma once

// The pharmacy's key for the health-data server is read through a provider at every use, so that a key that
// becomes available later is taken without rebuilding anything. The key is never stored, logged or written.

#include <functional>
#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace velmora::trevalix {

using KeyProvider = std::function<std::string()>;

// A provider that always gives `key` (the empty text for an empty key).
KeyProvider constant_key(std::string key);

// The provider's key; an empty provider gives the empty text. A provider that throws gives the empty text and
// the debug line `prefix` + "fournisseur de clé en erreur : " + the error's type name (never its message).
std::string read_key(const KeyProvider& provider, const std::shared_ptr<spdlog::logger>& log,
                     const std::string& prefix = {});

} // namespace velmora::trevalix
