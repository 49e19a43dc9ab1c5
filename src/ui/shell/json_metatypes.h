#pragma once

// The JSON values as Qt meta-types, so that signals and queued calls carry them.

#include <QMetaType>

#include <nlohmann/json.hpp>

Q_DECLARE_METATYPE(nlohmann::json)
Q_DECLARE_METATYPE(nlohmann::ordered_json)
