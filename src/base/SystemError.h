#pragma once

#include <string>

// The text of an errno value ("Permission denied").
std::string ErrnoText(int error);
