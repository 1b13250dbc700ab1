// Preloaded (LD_PRELOAD) into a program under test: every terminal's count
// of queued output (TIOCOUTQ) is what a USB serial driver reports, so that a
// pseudo-terminal whose other side stopped the line looks, to the program,
// like an adapter whose device reads nothing.
#include <dlfcn.h>
#include <sys/ioctl.h>

#include <cstdarg>

#include "UsbSerialQueue.h"

namespace {

using Ioctl = int (*)(int, unsigned long, ...);

Ioctl RealIoctl() {
    static const Ioctl real = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    return real;
}

}  // namespace

// Every request of the program goes through here; its one argument, where
// it has one, is a pointer or a number that fits in one.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int result = RealIoctl()(fd, request, argument);
    if (result == 0 && request == TIOCOUTQ) {
        int* queued = static_cast<int*>(argument);
        *queued = UsbSerialQueueReport(fd, *queued);
    }
    return result;
}
