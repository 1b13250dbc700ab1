#include "SessionBench.h"

#include <termios.h>

#include <fstream>
#include <stdexcept>

#include "DialogHarness.h"

SessionBench::SessionBench()
    : m_cwd(std::make_unique<ScopedCurrentDir>(dir.Path())), m_subscription(events.Subscribe(view)) {}

// The links close before the folder goes.
SessionBench::~SessionBench() { session.CloseLink(); }

void SessionBench::WriteImage(const std::string& bytes) const {
    std::ofstream(dir.Path() / "tmp.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

HidBench::HidBench(int pid, int inputLength, int outputLength) {
    root.Activate();
    device = root.AddDevice(0, CARD_VENDOR_ID, static_cast<std::uint32_t>(pid),
                            FakeHidrawRoot::VendorDescriptor(inputLength, outputLength));
    const DeviceEntry entry = HidEntry("TR3000", CARD_VENDOR_ID, pid);
    if (!session.OpenHid(entry, session.MatchingUnits(entry))) {
        throw std::runtime_error("the fake HID device did not open");
    }
}

SerialBench::SerialBench() : line(pty.OpenSlave()) {
    session.Serial().SetPortMap({{1, pty.SlavePath()}});
    session.SetComPort(1);
    if (!session.Serial().Open(1, 2400)) {
        throw std::runtime_error("the pseudo-terminal did not open as COM1");
    }
    session.SetMode(LINK_SERIAL);
}

int LineSpeedOf(const UniqueFd& terminal) {
    termios settings{};
    if (tcgetattr(terminal.Get(), &settings) != 0) {
        return -1;
    }
    switch (cfgetospeed(&settings)) {
        case B2400:
            return 2400;
        case B9600:
            return 9600;
        default:
            return 0;
    }
}

std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}
