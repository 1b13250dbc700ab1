#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>

#include <array>
#include <chrono>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/CSerialPort.h"
#include "link/SerialLockFile.h"
#include "support/Pty.h"
#include "support/TempDir.h"
#include "support/UsbSerialQueue.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int PORT = 3;
constexpr unsigned char CR = 0x0D;
// Upper bound for anything that must happen "at once", and for how much
// longer than its time-out a wait may take: not below the shortest time-out
// that "at once" must not wait out (1 s), far above what a loaded machine adds.
constexpr milliseconds PROMPT{1000};
// How long a check that nothing arrives looks.
constexpr milliseconds QUIET{200};

// Uses the steady clock, so a change of the system time can't bend a result. The cast cuts off
// fractions: 999.9 ms counts as 999, so a check for at least 1000 ms passes only after a full
// second.
template <typename Call>
milliseconds TimeOf(Call call) {
    const auto start = Clock::now();
    call();
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

std::string Text(const unsigned char* bytes, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

// Hands back the port's own result, which on an open port is the length asked for and not what the
// line took; WriteFailed() and BytesWritten() tell that.
int Write(CSerialPort& port, const std::string& text) {
    return port.Write(reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
}

// Counts the CPU time of all threads of the process, so a busy loop would show up whichever thread
// it ran in.
double ProcessCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A UPS line on a pty, mapped to COM3. The watcher is a second descriptor on
// the line, opened before the port is taken, to look at the line's settings
// and input queue from outside.
class SerialPortTest : public ::testing::Test {
protected:
    // The watcher must be valid before anything else, as every look at the line from outside goes
    // through it. The port is only mapped here; each test opens it itself, at the speed it needs.
    void SetUp() override {
        ASSERT_TRUE(watcher.IsValid());
        port.SetPortMap({{PORT, pty.SlavePath()}});
    }

    // Settings belong to the line and not to a descriptor, so the watcher reads what the port has
    // set. EXPECT is used since ASSERT can't leave a function that returns a value; on failure the
    // zeroed settings go back.
    termios LineSettings() const {
        termios settings{};
        EXPECT_EQ(0, tcgetattr(watcher.Get(), &settings));
        return settings;
    }

    int Exclusive() const {
        // Starts at -1, so a failed query looks like neither "on" (1) nor "off" (0).
        int exclusive = -1;
        EXPECT_EQ(0, ioctl(watcher.Get(), TIOCGEXCL, &exclusive));
        return exclusive;
    }

    int Queued() const {
        int queued = -1;
        // Counts the input bytes that have arrived and were not yet read, without taking them; the
        // port and the watcher share this one queue.
        EXPECT_EQ(0, ioctl(watcher.Get(), FIONREAD, &queued));
        return queued;
    }

    // Sends from the device side and waits until the port's input holds it.
    void DeviceSends(const std::string& bytes) {
        // Bytes still queued from before are added to the target: with 3 left over and 6 sent, the
        // wait is for 9. Without that, old input could end the wait before the new bytes are in.
        const int before = Queued();
        ASSERT_TRUE(pty.Send(bytes));
        ASSERT_TRUE(WaitForQueued(watcher.Get(), before + static_cast<int>(bytes.size()),
                                  std::chrono::seconds(5)));
    }

    Pty pty;
    // Has to stand after pty, since members are initialised in the order of their declaration and
    // this one opens the pty's slave side.
    UniqueFd watcher = pty.OpenSlave();
    CSerialPort port;
    std::array<unsigned char, 256> buffer{};
};

TEST_F(SerialPortTest, OpensRaw8N1WithoutFlowControlAtTheRequestedSpeed) {
    // Each speed is paired with its termios constant, because termios codes a speed as a constant
    // and not as the plain number.
    const std::array<std::pair<int, speed_t>, 4> speeds{
        {{2400, B2400}, {9600, B9600}, {115200, B115200}, {4000000, B4000000}}};
    for (const auto& [baud, speed] : speeds) {
        SCOPED_TRACE(baud);
        // The Close at the end of each round matters: an Open on a port that is still open would
        // keep the speed of the round before.
        ASSERT_EQ(1, port.Open(PORT, baud));
        const termios line = LineSettings();
        EXPECT_EQ(speed, cfgetispeed(&line));
        EXPECT_EQ(speed, cfgetospeed(&line));
        // CSIZE is a field of several bits, so it is masked and compared as a whole; testing for
        // CS8 alone could not rule out another size.
        EXPECT_EQ(tcflag_t{CS8}, line.c_cflag & CSIZE);
        EXPECT_EQ(0u, line.c_cflag & (PARENB | CSTOPB | CRTSCTS));
        EXPECT_EQ(tcflag_t{CLOCAL | CREAD}, line.c_cflag & (CLOCAL | CREAD));
        EXPECT_EQ(0u, line.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP));
        EXPECT_EQ(0u, line.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_EQ(0u, line.c_oflag & OPOST);
        EXPECT_EQ(1, Exclusive());
        port.Close();
        // The watcher still holds the line open, so the mode would outlast the port's descriptor;
        // it reads 0 only because the close lifted it.
        EXPECT_EQ(0, Exclusive());
    }
}

TEST_F(SerialPortTest, RefusesRatesThatAreNotStandard) {
    // Zero and a negative rate, two positive rates between the standard ones, and one above the
    // 4000000 that the test before accepts. A refused rate must leave the line untouched and the
    // port closed, where Write returns 0.
    for (const int baud : {0, -2400, 2401, 12345, 10000000}) {
        SCOPED_TRACE(baud);
        EXPECT_EQ(0, port.Open(PORT, baud));
        EXPECT_EQ(0, Exclusive());
        EXPECT_EQ(0, Write(port, "Q1\r"));
    }
}

TEST_F(SerialPortTest, OpenOnAnOpenPortKeepsItsSpeed) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    EXPECT_EQ(1, port.Open(PORT, 9600));
    // Port 4 is not in the map, yet the result is 1: an open port answers before it looks at the
    // number or the speed. A new speed needs a Close first.
    EXPECT_EQ(1, port.Open(PORT + 1, 9600));
    const termios line = LineSettings();
    EXPECT_EQ(speed_t{B2400}, cfgetospeed(&line));

    port.Close();
    ASSERT_EQ(1, port.Open(PORT, 9600));
    const termios reopened = LineSettings();
    EXPECT_EQ(speed_t{B9600}, cfgetospeed(&reopened));
}

TEST_F(SerialPortTest, PortWithoutUsableDeviceFailsAndStaysClosed) {
    const TempDir dir;
    const std::string notATerminal = dir.Write("plain", "x").string();
    // Numbers 0 and -1 are mapped to a working line, so only the number itself can make them fail;
    // 1 names a path that doesn't exist and 2 a regular file.
    port.SetPortMap({{0, pty.SlavePath()},
                     {-1, pty.SlavePath()},
                     {1, (dir.Path() / "missing").string()},
                     {2, notATerminal}});
    for (const int number : {0, -1, 1, 2}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(0, port.Open(number, 2400));
        // Close must be harmless on a port that never opened.
        port.Close();
        EXPECT_EQ(0, Write(port, "Q1\r"));
        // WriteByte returns 1 even on a closed port, unlike Write, which returns 0 there. Callers
        // can't take it as proof of delivery.
        EXPECT_EQ(1, port.WriteByte('Q'));
        EXPECT_EQ(0, port.Read(buffer.data(), 4));
        // A closed port can deliver nothing; there is no time-out to wait out.
        EXPECT_LT(TimeOf([&] { EXPECT_EQ(0, port.ReadLine(buffer.data(), 128, 2)); }), PROMPT);
        EXPECT_LT(TimeOf([&] { EXPECT_EQ(0, port.ReadExact(buffer.data(), 3, 2)); }), PROMPT);
    }
    // Nothing may have reached the line that 0 and -1 were mapped to, neither from the opens nor
    // from the writes after them.
    EXPECT_EQ("", pty.Receive(1, QUIET));
}

TEST_F(SerialPortTest, PortInUseElsewhereFailsAndTheOwnerKeepsIt) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    CSerialPort second;
    second.SetPortMap({{PORT, pty.SlavePath()}});
    // Asks for another speed than the owner's, so that settings applied before the refusal would
    // show in the check for B2400 below.
    EXPECT_EQ(0, second.Open(PORT, 9600));

    // The failed attempt must not have lifted the owner's exclusive mode or speed.
    EXPECT_EQ(1, Exclusive());
    const termios line = LineSettings();
    EXPECT_EQ(speed_t{B2400}, cfgetospeed(&line));
    EXPECT_EQ(3, Write(port, "Q1\r"));
    EXPECT_EQ("Q1\r", pty.Receive(3));

    port.Close();
    // The same object that was refused gets the port once the owner closes it, so a failed attempt
    // leaves nothing behind that blocks the next one.
    EXPECT_EQ(1, second.Open(PORT, 9600));
}

TEST_F(SerialPortTest, PortLockedByAnotherProgramFails) {
    // A flock lock belongs to the open file description, not to the process, so the watcher's lock
    // counts against the port although both live in this test.
    ASSERT_EQ(0, flock(watcher.Get(), LOCK_EX | LOCK_NB));
    EXPECT_EQ(0, port.Open(PORT, 2400));
    EXPECT_EQ(0, Exclusive());
    ASSERT_EQ(0, flock(watcher.Get(), LOCK_UN));
    EXPECT_EQ(1, port.Open(PORT, 2400));
}

TEST_F(SerialPortTest, PortInAnotherProgramsExclusiveModeFailsEvenForRootAndKeepsItsMode) {
    // Another program set the exclusive mode; as root, open() alone would let us in.
    ASSERT_EQ(0, ioctl(watcher.Get(), TIOCEXCL));
    EXPECT_EQ(0, port.Open(PORT, 2400));
    // The reason names the mapped device path rather than the COM number, so a user can find the
    // device it speaks of.
    EXPECT_EQ(port.LastOpenFailure().reason, pty.SlavePath() + " is in use by another program");
    EXPECT_EQ(1, Exclusive());  // not cleared by our failed attempt
    ASSERT_EQ(0, ioctl(watcher.Get(), TIOCNXCL));
    EXPECT_EQ(1, port.Open(PORT, 2400));
}

TEST_F(SerialPortTest, LockFilesOfLiveProgramsAreHonouredAndStaleOnesNot) {
    const std::filesystem::path lockFile =
        std::filesystem::path(SerialLockFile::LOCK_DIRECTORY) / ("LCK.." + SerialLockFile::LockName(pty.SlavePath()));
    // Creating a lock file needs write access to the directory, which an ordinary user may not
    // have; the test is then skipped rather than failed.
    if (access(SerialLockFile::LOCK_DIRECTORY, W_OK) != 0) {
        GTEST_SKIP() << SerialLockFile::LOCK_DIRECTORY << " is not writable here";
    }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next Open reads it. Each call replaces the former content.
    const auto writeLock = [&lockFile](const std::string& text) { std::ofstream(lockFile) << text; };
    // Process 1 always lives; the lock is another program's.
    writeLock("         1\n");
    EXPECT_EQ(0, port.Open(PORT, 2400));
    EXPECT_EQ(port.LastOpenFailure().reason,
              pty.SlavePath() + " is in use by process 1 (its lock file is in /var/lock)");
    // A lock whose process is gone does not count, and ours replaces it while the port is open.
    writeLock("2147483646\n");
    // The number in the stale lock is far above the highest process number Linux hands out, so no
    // live process can have it, while it still fits into 32 bits.
    ASSERT_EQ(1, port.Open(PORT, 2400));
    // std::stol skips leading blanks, so this holds whether or not the number in the file is
    // padded.
    EXPECT_EQ(std::stol(ReadFileBytes(lockFile)), static_cast<long>(getpid()));
    port.Close();
    EXPECT_FALSE(std::filesystem::exists(lockFile));
}

TEST_F(SerialPortTest, OpenFailuresSayWhy) {
    CSerialPort missing;
    missing.SetPortMap({{PORT, "/dev/no-such-port"}});
    EXPECT_EQ(0, missing.Open(PORT, 2400));
    // The text after the path is the system's own for a missing file. DeviceOf still names the
    // mapped device after the failed open.
    EXPECT_EQ(missing.LastOpenFailure().reason, "/dev/no-such-port: No such file or directory");
    EXPECT_EQ(missing.DeviceOf(PORT), "/dev/no-such-port");
    TempDir dir;
    const std::string plain = dir.Write("not-a-port", "").string();
    // A new map replaces the old one, and the next Open goes by it. The file exists and can be
    // opened, so this failure comes from its not being a terminal.
    missing.SetPortMap({{PORT, plain}});
    EXPECT_EQ(0, missing.Open(PORT, 2400));
    EXPECT_EQ(missing.LastOpenFailure().reason, plain + " is not a serial port");
}

TEST_F(SerialPortTest, InputLeftFromBeforeIsDiscarded) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    // DeviceSends returns only when the bytes are queued. Without that wait the discard could run
    // first, and the late reply would be read as the answer to come.
    DeviceSends("(LATE\r");
    port.DiscardInput();
    EXPECT_EQ(0, Queued());
    DeviceSends("(NOW\r");
    EXPECT_EQ(1, port.ReadLine(buffer.data(), 128, 2));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 5), "(NOW\r");
}

TEST_F(SerialPortTest, InterruptEndsAWaitAtOnceAndForGood) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    // The stop comes while the read waits; had it come first, the read would end at once too.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        port.Interrupt();
    });
    // The bound leaves 1.7 s beyond the stopper's 300 ms and stays far below the time-out of 8 s,
    // so only the interrupt can have ended the read in time.
    EXPECT_LT(TimeOf([&] { EXPECT_EQ(0, port.ReadLine(buffer.data(), 128, 8)); }), std::chrono::milliseconds(2000));
    stopper.join();
    EXPECT_EQ(port.LastFault().kind, LinkFault::Kind::Interrupted);
    // No second Interrupt is sent: the stop stays in force while the port is open, so a new wait
    // ends at once instead of running its 8 s.
    EXPECT_LT(TimeOf([&] { EXPECT_EQ(0, port.ReadExact(buffer.data(), 3, 8)); }), PROMPT);
}

TEST_F(SerialPortTest, WrittenBytesArriveExactly) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    std::string all;
    // All 256 values include those a terminal may treat specially, such as XON, XOFF, LF and the
    // interrupt character. With output processing left on, LF could arrive as CR LF and the texts
    // would differ.
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(256, Write(port, all));
    EXPECT_EQ(1, port.WriteByte(CR));
    EXPECT_EQ(0, Write(port, ""));
    EXPECT_EQ(all + "\r", pty.Receive(all.size() + 1));
}

TEST_F(SerialPortTest, EachByteGetsOneSecondAndCountsAsWritten) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    // Stops the output of the line itself, so the port stalls although the call came through the
    // watcher.
    ASSERT_EQ(0, tcflow(watcher.Get(), TCOOFF));  // the line takes nothing
    const milliseconds took = TimeOf([&] { EXPECT_EQ(1, Write(port, "Q")); });
    EXPECT_GE(took, milliseconds(1000));
    EXPECT_LT(took, milliseconds(1000) + PROMPT);
    ASSERT_EQ(0, tcflow(watcher.Get(), TCOON));
}

// A line that stops taking bytes ends a block at once: the rest is not handed over.
TEST_F(SerialPortTest, ABlockTheLineStopsTakingFailsWithinItsSecond) {
    ASSERT_EQ(1, port.Open(PORT, 9600));
    ASSERT_EQ(0, tcflow(watcher.Get(), TCOOFF));
    // At one second for each byte, 132 bytes would take over two minutes; ending below 2 s shows
    // that the first stalled byte gave up the rest. The return value is 132 all the same, so
    // callers must ask WriteFailed().
    const milliseconds took = TimeOf([&] { EXPECT_EQ(132, Write(port, std::string(132, 'F'))); });
    EXPECT_LT(took, milliseconds(1000) + PROMPT);
    EXPECT_TRUE(port.WriteFailed());
    EXPECT_EQ(0, port.BytesWritten());
    EXPECT_EQ(port.LastFault().kind, LinkFault::Kind::Stalled);
    ASSERT_EQ(0, tcflow(watcher.Get(), TCOON));
    // A write after a failed one starts afresh: the failure flag is cleared and the count is 3,
    // not added to the count before.
    EXPECT_EQ(3, Write(port, "Q1\r"));
    EXPECT_FALSE(port.WriteFailed());
    EXPECT_EQ(3, port.BytesWritten());
}

TEST_F(SerialPortTest, ReadTakesOnlyWhatHasArrived) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    EXPECT_LT(TimeOf([&] { EXPECT_EQ(0, port.Read(buffer.data(), 4)); }), PROMPT);

    DeviceSends("0123456789");
    ASSERT_EQ(4, port.Read(buffer.data(), 4));
    EXPECT_EQ("0123", Text(buffer.data(), 4));
    EXPECT_EQ(6, Queued());
    // Of 10 bytes the first read took 4; this one asks for 100 and gets the 6 that are there,
    // without waiting for more.
    ASSERT_EQ(6, port.Read(buffer.data(), 100));
    EXPECT_EQ("456789", Text(buffer.data(), 6));
    EXPECT_EQ(0, port.Read(buffer.data(), 0));
    EXPECT_EQ(0, port.Read(nullptr, 4));
}

TEST_F(SerialPortTest, ReadLineStopsAtTheFirstCrAndLeavesTheRestQueued) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    // These are 16 bytes: the first line is the lone CR, the second takes 12, and the 3 of NAK
    // stay queued since no CR ends them.
    DeviceSends("\r(230.0 49.9\rNAK");
    EXPECT_EQ(1, port.ReadLine(buffer.data(), 128, 2));
    // The other 127 bytes are still the zeros of the fixture, so nothing is written behind the CR.
    EXPECT_EQ(std::string("\r") + std::string(127, '\0'), Text(buffer.data(), 128));

    // The zeros also end the text for the check below, which builds its string up to the first
    // null byte; ReadLine adds none itself.
    buffer.fill(0);
    EXPECT_EQ(1, port.ReadLine(buffer.data(), 128, 2));
    EXPECT_EQ("(230.0 49.9\r", std::string(reinterpret_cast<const char*>(buffer.data())));
    EXPECT_EQ(3, Queued());
}

TEST_F(SerialPortTest, ReadLineThatFillsItsBufferWithoutCrFailsAtOnce) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    // 129 bytes for a buffer of 128: the read fails as soon as the buffer is full, without waiting
    // its 5 s, and the CR stays behind. It is then read off so that the next line starts clean.
    DeviceSends(std::string(128, 'A') + "\r");
    EXPECT_LT(TimeOf([&] { EXPECT_EQ(0, port.ReadLine(buffer.data(), 128, 5)); }), PROMPT);
    EXPECT_EQ(1, Queued());  // the CR was not taken
    ASSERT_EQ(1, port.Read(buffer.data(), 1));

    // 127 bytes and the CR fill the buffer exactly, which counts as a complete line: a CR in the
    // last place still succeeds.
    DeviceSends(std::string(127, 'B') + "\r");
    EXPECT_EQ(1, port.ReadLine(buffer.data(), 128, 2));
    EXPECT_EQ(std::string(127, 'B') + "\r", Text(buffer.data(), 128));
}

TEST_F(SerialPortTest, ReadLineWakesForALateReply) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    std::thread device([&] {
        // The UPS takes a moment to answer, in two pieces.
        std::this_thread::sleep_for(milliseconds(100));
        pty.Send("(230.0");
        std::this_thread::sleep_for(milliseconds(100));
        pty.Send(" 49.9\r");
    });
    const milliseconds took = TimeOf([&] { EXPECT_EQ(1, port.ReadLine(buffer.data(), 128, 2)); });
    device.join();
    EXPECT_EQ("(230.0 49.9\r", std::string(reinterpret_cast<const char*>(buffer.data())));
    // The reply is complete after about 200 ms. The bound lies below the time-out of 2 s, so a
    // read that noticed the bytes only at its end would fail here.
    EXPECT_LT(took, milliseconds(1500));
}

TEST_F(SerialPortTest, ReadExactNeedsEveryByteWithinTheTimeOut) {
    ASSERT_EQ(1, port.Open(PORT, 9600));
    DeviceSends("FLH");
    EXPECT_LT(TimeOf([&] { EXPECT_EQ(1, port.ReadExact(buffer.data(), 3, 1)); }), PROMPT);
    EXPECT_EQ("FLH", Text(buffer.data(), 3));

    // Two of three bytes are not enough: the read waits out its full second for the third and then
    // fails.
    DeviceSends("FL");
    const milliseconds took = TimeOf([&] { EXPECT_EQ(0, port.ReadExact(buffer.data(), 3, 1)); });
    EXPECT_GE(took, milliseconds(1000));
    EXPECT_LT(took, milliseconds(1000) + PROMPT);
    EXPECT_EQ(0, port.ReadExact(buffer.data(), 3, 0));
    // Asking for no bytes is a failure too, not a success that needs nothing.
    EXPECT_EQ(0, port.ReadExact(buffer.data(), 0, 1));
}

TEST_F(SerialPortTest, SilentDeviceCostsNoCpuWhileReadLineWaits) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    const double cpuBefore = ProcessCpuMilliseconds();
    const milliseconds took = TimeOf([&] { EXPECT_EQ(0, port.ReadLine(buffer.data(), 128, 2)); });
    const double cpu = ProcessCpuMilliseconds() - cpuBefore;

    std::cout << "ReadLine waited " << took.count() << " ms using " << cpu << " ms of CPU\n";
    RecordProperty("wait_ms", std::to_string(took.count()));
    RecordProperty("cpu_ms", std::to_string(cpu));
    EXPECT_GE(took, milliseconds(2000));
    EXPECT_LT(took, milliseconds(2000) + PROMPT);
    // 50 ms is 2.5 % of the wait of 2 s; a loop that polled without sleeping would use close to
    // the whole 2000 ms.
    EXPECT_LT(cpu, 50.0);
}

TEST_F(SerialPortTest, VanishedDeviceEndsAWaitAtOnce) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    // std::launch::async gives the read a thread of its own; a deferred call would start only at
    // get(), after the line is gone. The time is taken in that thread, so a late get() can't
    // lengthen it.
    auto reading = std::async(std::launch::async, [&] {
        return std::make_pair(port.ReadLine(buffer.data(), 128, 10), Clock::now());
    });
    pty.CloseMaster();
    const auto gone = Clock::now();
    const auto [result, ended] = reading.get();
    EXPECT_EQ(0, result);
    EXPECT_LT(ended - gone, PROMPT);

    EXPECT_LT(TimeOf([&] {
                  EXPECT_EQ(0, port.ReadExact(buffer.data(), 3, 10));
                  // Write reports its 3 bytes even on a dead line; what counts here is that none
                  // of the three calls waits.
                  EXPECT_EQ(3, Write(port, "Q1\r"));
                  EXPECT_EQ(0, port.Read(buffer.data(), 4));
              }),
              PROMPT);
    port.Close();
}

TEST_F(SerialPortTest, ReadWithinTakesWhatCameOrWhatComesInTime) {
    ASSERT_EQ(1, port.Open(PORT, 9600));
    EXPECT_LT(TimeOf([&] { EXPECT_EQ(0, port.ReadWithin(buffer.data(), 4, milliseconds(0))); }), PROMPT);
    const milliseconds waited = TimeOf([&] { EXPECT_EQ(0, port.ReadWithin(buffer.data(), 4, milliseconds(300))); });
    EXPECT_GE(waited, milliseconds(300));
    DeviceSends("FLH\r");
    // With no patience at all it still takes what is already queued: 3 of the 4 bytes, which
    // leaves the CR.
    ASSERT_EQ(3, port.ReadWithin(buffer.data(), 3, milliseconds(0)));
    EXPECT_EQ("FLH", Text(buffer.data(), 3));
    EXPECT_EQ(1, Queued());
}

// What the port did to its device, in order, as its hook told it.
struct CallLog {
    std::vector<PortCall::Kind> kinds;
    std::vector<int> counts;
    PortCallHook Hook() {
        return [this](const PortCall& call) {
            kinds.push_back(call.kind);
            counts.push_back(call.count);
        };
    }
};

using K = PortCall::Kind;

TEST_F(SerialPortTest, WhatWasWrittenDrainsBeforeTheSettingsGoBackAndThePortCloses) {
    CallLog calls;
    port.SetCallHook(calls.Hook());
    ASSERT_EQ(1, port.Open(PORT, 2400));
    ASSERT_EQ(2, Write(port, "V\r"));
    port.Close();
    // The two bytes show as two Wrote entries, since each byte is written by itself. Drained must
    // come before SetAfterDrain, or bytes still on their way could go out under the wrong
    // settings.
    EXPECT_EQ(calls.kinds, (std::vector<K>{K::SetNow, K::Wrote, K::Wrote, K::Drained, K::SetAfterDrain, K::Closed}));
    EXPECT_EQ(port.LastCloseFault().kind, LinkFault::Kind::None);
    EXPECT_EQ(LineSettings().c_lflag & ICANON, tcflag_t{0});  // the line's own (raw) settings are back
}

// A line whose output is stopped after it took the bytes has not drained:
// the wait gives up within its bound and says why, and the close throws the
// rest away instead of changing the rate under it.
TEST_F(SerialPortTest, ALineThatNeverDrainsFailsWithinItsBoundWithItsReason) {
    CallLog calls;
    port.SetCallHook(calls.Hook());
    ASSERT_EQ(1, port.Open(PORT, 2400));
    // Written before the output is stopped, so the write itself succeeds and only the drain can
    // stall.
    ASSERT_EQ(3, Write(port, "Q1\r"));
    ASSERT_EQ(0, tcflow(watcher.Get(), TCOOFF));
    const milliseconds drain = TimeOf([&] { EXPECT_FALSE(port.Drain()); });
    EXPECT_GE(drain, milliseconds(500));
    EXPECT_LT(drain, milliseconds(500) + PROMPT);
    EXPECT_EQ(port.LastFault().kind, LinkFault::Kind::Stalled);
    EXPECT_EQ(port.LastFault().Describe(), "the line stopped taking bytes");

    EXPECT_LT(TimeOf([&] { port.Close(); }), milliseconds(500) + PROMPT);
    EXPECT_EQ(port.LastCloseFault().kind, LinkFault::Kind::Stalled);
    // Only the last four calls are compared, as those of the open, the writes and the separate
    // Drain come before them. SetNow in place of SetAfterDrain keeps the close from waiting for
    // the line again.
    EXPECT_EQ(std::vector<K>(calls.kinds.end() - 4, calls.kinds.end()),
              (std::vector<K>{K::NotDrained, K::Discarded, K::SetNow, K::Closed}));
    ASSERT_EQ(0, tcflow(watcher.Get(), TCOON));
}

TEST_F(SerialPortTest, AStopEndsTheDrainAtOnce) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    ASSERT_EQ(3, Write(port, "Q1\r"));
    ASSERT_EQ(0, tcflow(watcher.Get(), TCOOFF));
    std::thread stopper([this] {
        std::this_thread::sleep_for(milliseconds(100));
        port.Interrupt();
    });
    EXPECT_FALSE(port.Drain());
    stopper.join();
    // The stop ended it, not its bound; once stopped, a close does not wait
    // the bound of 500 ms for the line either.
    EXPECT_EQ(port.LastFault().kind, LinkFault::Kind::Interrupted);
    // 200 ms lies well below the drain's bound of 500 ms, so a close that waited for the stalled
    // line would fail here.
    EXPECT_LT(TimeOf([&] { port.Close(); }), milliseconds(200));
    EXPECT_EQ(port.LastCloseFault().kind, LinkFault::Kind::Interrupted);
    ASSERT_EQ(0, tcflow(watcher.Get(), TCOON));

    // A line that took everything has drained, stop or not: its close says nothing.
    ASSERT_EQ(1, port.Open(PORT, 2400));
    ASSERT_EQ(3, Write(port, "Q1\r"));
    port.Close();
    // Each close sets its own fault anew, so the Interrupted of the close before is gone.
    EXPECT_EQ(port.LastCloseFault().kind, LinkFault::Kind::None);
}

// A USB serial driver counts its queue in whole buffers (cdc-acm: 30720
// bytes for a 4-byte command), played here on the pty: a stopped line, and a
// line that takes bytes while its driver never reports the queue empty.
struct DriverQueue {
    const char* name;
    bool lineStopped;
    OutputQueueReport report;
};

std::vector<DriverQueue> UsbDriverQueues() {
    return {{"StoppedLineCountedInWholeBuffers", true, UsbSerialQueueReport},
            {"QueueNeverReportedEmpty", false, [](int, int) { return USB_WHOLE_BUFFERS_QUEUED; }}};
}

// The bound is what the port wrote at the line rate plus the margin, not the
// 128 s that 30720 bytes take at 2400 baud; the close after it throws the rest
// away before it restores the settings and closes, and neither waits.
TEST_F(SerialPortTest, ADrainIsBoundByWhatThePortWroteNotByTheDriversCount) {
    constexpr milliseconds BOUND{500 + 3 * 10'000 / 2400 + 1};
    CallLog calls;
    port.SetCallHook(calls.Hook());
    for (const DriverQueue& queue : UsbDriverQueues()) {
        SCOPED_TRACE(queue.name);
        calls = {};
        port.SetQueueReport(queue.report);
        ASSERT_EQ(1, port.Open(PORT, 2400));
        ASSERT_EQ(3, Write(port, "Q1\r"));
        ASSERT_EQ(0, tcflow(watcher.Get(), queue.lineStopped ? TCOOFF : TCOON));
        EXPECT_LT(TimeOf([&] { EXPECT_FALSE(port.Drain()); }), BOUND + PROMPT);
        EXPECT_EQ(port.LastFault().kind, LinkFault::Kind::Stalled);

        EXPECT_LT(TimeOf([&] { port.Close(); }), PROMPT);
        EXPECT_EQ(port.LastCloseFault().kind, LinkFault::Kind::Stalled);
        ASSERT_GE(calls.kinds.size(), 4u);
        EXPECT_EQ(std::vector<K>(calls.kinds.end() - 4, calls.kinds.end()),
                  (std::vector<K>{K::NotDrained, K::Discarded, K::SetNow, K::Closed}));
        // What may not have gone out is counted in the port's own bytes.
        EXPECT_EQ(std::vector<int>(calls.counts.end() - 4, calls.counts.end()), (std::vector<int>{3, 3, 0, 0}));
        ASSERT_EQ(0, tcflow(watcher.Get(), TCOON));
    }
}

// 240 bytes at 2400 baud give the drain a bound of 1.5 s; a stop in the
// middle of it ends the drain, and the close after it, within 200 ms.
TEST_F(SerialPortTest, AStopDuringADrainOfAUsbDriversQueueEndsItWithin200Ms) {
    constexpr milliseconds STOP_BOUND{200};
    for (const DriverQueue& queue : UsbDriverQueues()) {
        SCOPED_TRACE(queue.name);
        CSerialPort stoppable;
        stoppable.SetPortMap({{PORT, pty.SlavePath()}});
        // The drain is the only one to ask for the queue: the first question
        // says that it began.
        std::promise<void> draining;
        std::once_flag asked;
        stoppable.SetQueueReport([&](int fd, int reported) {
            std::call_once(asked, [&] { draining.set_value(); });
            return queue.report(fd, reported);
        });
        ASSERT_EQ(1, stoppable.Open(PORT, 2400));
        ASSERT_EQ(240, Write(stoppable, std::string(240, 'F')));
        ASSERT_EQ(0, tcflow(watcher.Get(), queue.lineStopped ? TCOOFF : TCOON));
        auto stop = std::async(std::launch::async, [&] {
            const bool began = draining.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            const auto at = Clock::now();
            stoppable.Interrupt();
            return std::make_pair(began, at);
        });
        EXPECT_FALSE(stoppable.Drain());
        const auto ended = Clock::now();
        const auto [began, stoppedAt] = stop.get();
        ASSERT_TRUE(began);
        EXPECT_LT(ended - stoppedAt, STOP_BOUND);
        EXPECT_EQ(stoppable.LastFault().kind, LinkFault::Kind::Interrupted);
        EXPECT_LT(TimeOf([&] { stoppable.Close(); }), STOP_BOUND);
        EXPECT_EQ(stoppable.LastCloseFault().kind, LinkFault::Kind::Interrupted);
        ASSERT_EQ(0, tcflow(watcher.Get(), TCOON));
    }
}

TEST_F(SerialPortTest, CallsFromTwoThreadsAreSerialised) {
    ASSERT_EQ(1, port.Open(PORT, 2400));
    std::thread other([&] {
        for (int i = 0; i < 200; ++i) {
            port.Close();
            port.Open(PORT, 2400);
        }
    });
    // No result is checked, as it depends on whether the other thread has the port open at that
    // moment. The test passes when both loops of 200 rounds finish without a crash or a deadlock.
    for (int i = 0; i < 200; ++i) {
        Write(port, "Q");
        port.Read(buffer.data(), 4);
    }
    other.join();
}

}  // namespace
