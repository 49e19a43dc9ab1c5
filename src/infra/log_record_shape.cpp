/*
 * Leaves short printable ASCII messages untouched and passes the others to shaped_record.
 */
#include "infra/log_record_shape.h"

#include <algorithm>

namespace velmora::infra {

namespace {

// Printable ASCII only: nothing to escape.
bool plain_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

} // namespace

bool RecordShapeFilter::filter(std::string& message)
{
    // Size is tested first, so an oversized message is not scanned; a line feed fails plain_ascii.
    if (message.size() <= RECORD_MAX_BYTES && plain_ascii(message)) {
        return true;
    }
    message = shaped_record(message);
    return true;
}

} // namespace velmora::infra
