#pragma once

// What the label printer dialog of the POSOLOGIE tab is handed and what it hands back, decided away from its
// widgets: the settings it opens on (the only recognised label printer chosen when none is saved), the test
// label printed while the dialog waits (its duration logged), and the saving of the values the pharmacist set.

#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"

namespace velmora::trevalix {

// Prints the test label for a values record with `pharmacie` added; blocking; throws on failure.
using PrintTestFn = std::function<void(const nlohmann::json& values)>;
using EventCounter = std::function<void(const std::string& name)>;

// (ok, err): err is at most the first 120 characters of the failure's message.
using TestOutcome = std::pair<bool, std::string>;

// The settings the dialog opens on: without a printer name, the only recognised label printer, if exactly one.
nlohmann::json dialog_settings(nlohmann::json settings, const std::vector<std::string>& label_printers);

// Prints the test label of `values` with the pharmacy's name, counting "poso_test" or "poso_test_failed", and
// logs how long the printer kept the counter waiting. Without a test service: (false, "test indisponible"),
// nothing counted. Never throws.
TestOutcome run_test_print(const PrintTestFn& print_test_fn, const nlohmann::json& values,
                           const std::string& pharmacie, const core::Clock& clock, const EventCounter& on_event);

// Stores a label-settings map: why it was not stored (none when it was); may throw.
using LabelSettingsSaver = std::function<std::error_code(const nlohmann::json& values)>;

// What a save of the dialog's values came to: stored, or not and why, for the pharmacist.
struct LabelSaveOutcome {
    bool saved = false;
    // Not saved: the cause (the write's error, or a value that could not be converted).
    std::string cause {};
};

// Stores the dialog's values through the host's saver and logs the new inset, margin and size once stored, or
// that they were not stored and why: the saver's refusal or its error. Without a saver the values are taken as
// they are. Never throws.
LabelSaveOutcome save_label_values(const LabelSettingsSaver& saver, const nlohmann::json& values);

} // namespace velmora::trevalix
