#pragma once

// What the label printer dialog of the POSOLOGIE tab is handed and what it hands back, decided away from its
// widgets: the settings it opens on (the only recognised label printer chosen when none is saved), the test
// label printed while the dialog waits (its duration logged), and the saving of the values the pharmacist set.

#include <functional>
#include <string>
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

// Stores the dialog's values through the host's saver (which answers whether it stored them) and logs the new
// inset, margin and size, or that they were not stored: the saver's refusal or its error. Without a saver the
// values are taken as they are. Answers whether they were saved. Never throws.
bool save_label_values(const std::function<bool(const nlohmann::json& values)>& saver, const nlohmann::json& values);

} // namespace velmora::trevalix
