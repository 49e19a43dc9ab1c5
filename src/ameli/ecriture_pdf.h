#pragma once

// Writing a filled PDF as a patient document: composed in memory by qpdf (the template's streams kept as they
// are), then saved through the documents' atomic write (core/document_write.h), so that a failure leaves no
// temporary file and its error names no path. The official forms and the vouchers write this way.

#include <filesystem>

// qpdf's types, declared only: its headers are included where they are used.
class QPDF;

namespace velmora::ameli {

// Writes `document` to `destination`. Throws core::DocumentError when the file cannot be saved, qpdf's own errors
// when the document cannot be composed.
void ecrire_pdf(QPDF& document, const std::filesystem::path& destination);

} // namespace velmora::ameli
