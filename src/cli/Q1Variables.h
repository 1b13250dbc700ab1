#pragma once

#include <string>
#include <vector>

// Every variable a Q1 reply can decode to, in the decoder's order: the
// columns of the cycle's CSV and the metric families of the Prometheus file.
const std::vector<std::string>& Q1VariableNames();
