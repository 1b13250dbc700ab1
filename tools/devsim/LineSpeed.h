#pragma once

namespace devsim {

// The output speed of the terminal `fd` in baud, -1 when it cannot be read.
// On a pseudo-terminal's master this is the speed the slave side is set to.
int ReadLineBaud(int fd);

}  // namespace devsim
