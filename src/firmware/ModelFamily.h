#pragma once

#include <array>
#include <string_view>

// The UPS model family, which decides the order of a UPS image's first rows
// and which records a UPS takes over HID. The values are those of the
// image's family setting.
enum class ModelFamily { None = 0, TQ = 1, TR = 2 };

// The one decision, on the MODEL text of the device entry (case-sensitive):
// "TQ" anywhere makes it TQ, otherwise "TR" anywhere TR, otherwise None.
ModelFamily FamilyOf(std::string_view model);

// "TQ", "TR"; empty for None.
std::string_view FamilyName(ModelFamily family);

// The families an image can be prepared for, in the order they are listed.
inline constexpr std::array<ModelFamily, 2> MODEL_FAMILIES{ModelFamily::TR, ModelFamily::TQ};
