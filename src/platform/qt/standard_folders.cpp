#include "platform/qt/standard_folders.h"

#include <QStandardPaths>
#include <QString>

namespace velmora::platform {

std::filesystem::path generic_data_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

} // namespace velmora::platform
