/*
 * Checks how a COM port number becomes a device path. The [comports] section is loaded into a map
 * from number to path, and a lookup goes through that map first, falling back to the ttyS devices.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "config/DeviceList.h"

namespace {

TEST(ComPortMap, ReadsComKeysOfComportsSection) {
    TempDir dir;
    // Keys and section names match in any case. Blanks around a value and a pair of quotes are
    // removed, but blanks and semicolons inside it stay.
    const DeviceList list = LoadDeviceListFile(dir.Write("UPSDeviceList.ini",
        "[comports]\n"
        "COM3=/dev/ttyUSB0\n"
        "com1 = /dev/serial/by-id/usb-Serial Adapter-if00 \n"
        "Com12=\"/dev/ttyACM0\"\n"
        "COM3=/dev/ttyUSB9\n"       // a repeated key: the first one counts
        "COM7=/dev/tty;x ;y\n"
        "COM5=\n"                   // empty: no mapping
        "COM0=/dev/null\n"          // no port 0
        "COM03=/dev/null\n"         // not how port 3 is looked up
        "COM-2=/dev/null\n"
        "COMX=/dev/null\n"
        "COM99999999999=/dev/null\n"
        "PORT4=/dev/null\n"
        "[OTHER]\nCOM2=/dev/null\n"));
    const ComPortMap expected = {
        {1, "/dev/serial/by-id/usb-Serial Adapter-if00"},
        {3, "/dev/ttyUSB0"},
        {7, "/dev/tty;x ;y"},
        {12, "/dev/ttyACM0"},
    };
    EXPECT_EQ(list.comPorts, expected);
    EXPECT_EQ(list.entries.size(), 1u);  // no DEVICECOUNT: the built-in entry
}

TEST(ComPortMap, DeviceOfPortNumber) {
    const ComPortMap map = {{1, "/dev/ttyUSB0"}, {3, "/dev/ttyACM1"}};
    const struct {
        int port;
        const char* device;
    } cases[] = {
        {1, "/dev/ttyUSB0"}, {3, "/dev/ttyACM1"}, {2, "/dev/ttyS1"}, {4, "/dev/ttyS3"},
        {256, "/dev/ttyS255"}, {0, ""}, {-1, ""},
    };
    // A port without an entry maps to the ttyS device one lower, as those count from 0: 4 gives
    // /dev/ttyS3. Ports below 1 give an empty path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(ComPortDevice(map, c.port), c.device);
    }
    EXPECT_EQ(ComPortDevice({}, 1), "/dev/ttyS0");
}

}  // namespace
