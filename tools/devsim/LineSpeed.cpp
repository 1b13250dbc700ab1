// termios2 gives the speed as a number, not as a Bnnn code. Its header clashes
// with <termios.h>, hence this file of its own.
#include "devsim/LineSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace devsim {

int ReadLineBaud(int fd) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) {
        return -1;
    }
    return static_cast<int>(settings.c_ospeed);
}

}  // namespace devsim
