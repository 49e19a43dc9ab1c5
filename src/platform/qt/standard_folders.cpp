#include "platform/qt/standard_folders.h"

#include <QStandardPaths>
#include <QString>

#include "core/utf8_path.h"

namespace velmora::platform {

std::filesystem::path generic_data_folder()
{
    return core::path_from_utf8(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString());
}

} // namespace velmora::platform
