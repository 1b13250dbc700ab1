#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "FakeHidrawRoot.h"
#include "Pty.h"
#include "RecordingView.h"
#include "TempDir.h"
#include "base/StopFlag.h"
#include "dialog/DeviceSession.h"
#include "dialog/EventLog.h"

// What an operation runs with, without the dialog: a device session, an
// event log that a recording view follows, a stop, and a temporary working
// folder (tmp.bin, UPSlog.txt) made the current one.
class SessionBench {
public:
    SessionBench();
    ~SessionBench();

    // Puts these bytes in the folder's tmp.bin, as a preparation would.
    void WriteImage(const std::string& bytes) const;

    TempDir dir;
    RecordingView view;
    EventLog events;
    DeviceSession session;
    StopFlag stop;

private:
    std::unique_ptr<ScopedCurrentDir> m_cwd;
    EventLog::Subscription m_subscription;
};

// The session with a UPS open over HID on a fake hidraw root; the test plays
// the device on `device`.
class HidBench : public SessionBench {
public:
    explicit HidBench(int pid = 75, int inputLength = 9, int outputLength = 36);
    ~HidBench() { session.CloseLink(); }

    FakeHidrawRoot root;
    FakeHidrawRoot::Device* device;
};

// A local time as the test log's clock gives it.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second);

// The baud rate a terminal is set to: 2400, 9600, or 0 for another (-1 unknown).
int LineSpeedOf(const UniqueFd& terminal);

// The session with COM1 open on a pseudo-terminal at the console's 2400 baud;
// the test plays the UPS on `pty`.
class SerialBench : public SessionBench {
public:
    SerialBench();
    ~SerialBench() { session.CloseLink(); }
    // The baud rate the session left the line at.
    int LineSpeed() const { return LineSpeedOf(line); }

    Pty pty;
    // Opened before the session takes the port: keeps the line's state
    // across the session's reopening.
    UniqueFd line;
};
