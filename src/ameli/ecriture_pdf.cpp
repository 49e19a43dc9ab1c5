#include "ameli/ecriture_pdf.h"

#include <memory>
#include <string_view>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/document_file.h"
#include "core/document_write.h"

namespace velmora::ameli {

void ecrire_pdf(QPDF& document, const std::filesystem::path& destination)
{
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
    const std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
    // In its kind folder, held from the folder the system keeps above it: refused when the kind folder or a folder
    // above it was turned into a link since its test write.
    core::write_document(core::document_file(destination),
                         std::string_view(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize()));
}

} // namespace velmora::ameli
