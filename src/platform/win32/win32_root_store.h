#pragma once

// The Windows store of trusted root authorities (the local machine's "ROOT" system store) as PEM text, the form
// the HTTPS client reads a bundle of authorities in.

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::platform::win32 {

// Each certificate of the store as one PEM block ("-----BEGIN CERTIFICATE-----" ...), in store order. Throws
// WinError when the store cannot be opened.
std::vector<std::string> windows_root_certificates();

} // namespace velmora::platform::win32
