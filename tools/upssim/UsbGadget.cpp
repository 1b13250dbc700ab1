/*
 * Builds a USB device out of configfs folders, attribute files and links, and ties it to a device
 * controller or releases it by writing its UDC attribute. The constructor clears leftovers of
 * ended processes, then lays out identity, configuration and functions; only a later Bind makes
 * the device visible to a host. Bind and Unbind may alternate, with m_bound telling which applies
 * and m_udc keeping the controller between them. The node paths are read back from the kernel's
 * attributes, and the host side is derived from the controller's name.
 */
#include "UsbGadget.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "base/FileRead.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* NAME_PREFIX = "upssim-";
constexpr const char* HID_FUNCTION = "functions/hid.0";
constexpr const char* ACM_FUNCTION = "functions/acm.0";
constexpr const char* CONFIGURATION = "configs/c.1";
constexpr const char* ENGLISH = "strings/0x409";
constexpr const char* DUMMY_UDC_PREFIX = "dummy_udc.";
constexpr const char* DUMMY_HCD_DEVICES = "/sys/devices/platform/dummy_hcd.";
// Under HID_NAME the host shows the manufacturer and the product, joined by a blank.
constexpr const char* MANUFACTURER = "upssim";
constexpr const char* PRODUCT = "simulated device";
constexpr std::size_t ATTRIBUTE_LIMIT = 4096;

[[noreturn]] void Throw(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Keeps the low 16 bits and pads to four digits: 0x463 becomes "0x0463", six characters and the
// terminator in the eight of the buffer.
std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFFU);
    return text;
}

// dummy_udc.2 before dummy_udc.10.
bool NaturalLess(const std::string& a, const std::string& b) {
    // Where the trailing digits start: 10 for "dummy_udc.2", and 0 for a name all of digits, since
    // npos + 1 wraps to 0.
    const std::size_t da = a.find_last_not_of("0123456789") + 1;
    const std::size_t db = b.find_last_not_of("0123456789") + 1;
    // Numbers are compared only behind equal prefixes and when both names end in one; otherwise
    // plain text order decides.
    if (a.substr(0, da) != b.substr(0, db) || da == a.size() || db == b.size()) {
        return a < b;
    }
    return std::stoul(a.substr(da)) < std::stoul(b.substr(db));
}

std::vector<std::string> Controllers() {
    std::vector<std::string> names;
    std::error_code error;
    // An unreadable class folder gives an empty list instead of an exception, which Bind then
    // reports as ENODEV.
    for (fs::directory_iterator it(UsbGadget::UDC_CLASS, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

}  // namespace

UsbGadget::UsbGadget(const Identity& identity, std::string udc)
    : m_dir(fs::path(CONFIGFS_GADGETS) / (NAME_PREFIX + std::to_string(::getpid()))), m_udc(std::move(udc)) {
    std::error_code error;
    if (!fs::is_directory(CONFIGFS_GADGETS, error)) {
        Throw(ENOENT, std::string(CONFIGFS_GADGETS) + " (a gadget needs configfs mounted and libcomposite loaded)");
    }
    RemoveAbandoned();
    try {
        Make(identity);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so a half-made gadget
        // has to be taken away here.
        Remove(m_dir);
        throw;
    }
}

UsbGadget::~UsbGadget() {
    Unbind();
    Remove(m_dir);
}

// upssim-<pid> of a process that is gone.
void UsbGadget::RemoveAbandoned() noexcept {
    std::error_code error;
    for (fs::directory_iterator it(CONFIGFS_GADGETS, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(NAME_PREFIX)) {
            continue;
        }
        const std::string pid = name.substr(std::string(NAME_PREFIX).size());
        // Signal 0 only asks whether the process exists. ESRCH alone counts as gone: EPERM means
        // it runs under another user, and its gadget stays.
        if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos &&
            ::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) {
            Remove(it->path());
        }
    }
}

void UsbGadget::Make(const Identity& identity) {
    // In configfs this mkdir creates the gadget itself, and the kernel fills the folder with the
    // attribute files that Set then opens.
    if (::mkdir(m_dir.c_str(), 0755) != 0) {
        Throw(errno, m_dir.string());
    }
    Set("idVendor", Hex4(identity.vendorId));
    Set("idProduct", Hex4(identity.productId));
    Set("bcdUSB", "0x0200");
    fs::create_directories(m_dir / ENGLISH);
    Set(std::string(ENGLISH) + "/manufacturer", MANUFACTURER);
    Set(std::string(ENGLISH) + "/product", PRODUCT);
    if (!identity.serialNumber.empty()) {
        Set(std::string(ENGLISH) + "/serialnumber", identity.serialNumber);
    }
    fs::create_directories(m_dir / CONFIGURATION);
    fs::create_directories(m_dir / HID_FUNCTION);
    Set(std::string(HID_FUNCTION) + "/protocol", "0");
    Set(std::string(HID_FUNCTION) + "/subclass", "0");
    Set(std::string(HID_FUNCTION) + "/report_length", std::to_string(std::max(identity.reportLength, 1)));
    // The whole descriptor in one write: each write replaces it.
    Set(std::string(HID_FUNCTION) + "/report_desc",
        std::string(identity.reportDescriptor.begin(), identity.reportDescriptor.end()));
    fs::create_directories(m_dir / ACM_FUNCTION);
    for (const char* function : {HID_FUNCTION, ACM_FUNCTION}) {
        // The link is what puts a function into the configuration; without it the function's
        // folder exists but the device does not offer it.
        fs::create_directory_symlink(m_dir / function, m_dir / CONFIGURATION / fs::path(function).filename());
    }
}

void UsbGadget::Remove(const fs::path& dir) noexcept {
    // A lone newline releases the controller. The result is ignored, as the gadget may be unbound
    // or only partly made.
    WriteAttribute(dir / "UDC", "\n");
    std::error_code ignored;
    for (const char* function : {HID_FUNCTION, ACM_FUNCTION}) {
        // The links go before the folders: configfs refuses to remove a function that a
        // configuration still links to.
        fs::remove(dir / CONFIGURATION / fs::path(function).filename(), ignored);
    }
    // configfs takes its folders away with rmdir, one at a time, from the inside out.
    for (const fs::path& folder : {dir / CONFIGURATION, dir / HID_FUNCTION, dir / ACM_FUNCTION, dir / ENGLISH, dir}) {
        ::rmdir(folder.c_str());
    }
}

int UsbGadget::WriteAttribute(const fs::path& file, const std::string& value) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const ssize_t written = ::write(fd, value.data(), value.size());
    // errno is saved before close can change it, and a short write counts as EIO, since an
    // attribute must arrive whole.
    const int error = written < 0 ? errno : static_cast<std::size_t>(written) == value.size() ? 0 : EIO;
    ::close(fd);
    return error;
}

void UsbGadget::Set(const std::string& relative, const std::string& value) const {
    if (const int error = WriteAttribute(m_dir / relative, value); error != 0) {
        Throw(error, (m_dir / relative).string());
    }
}

std::string UsbGadget::ReadAttribute(const std::string& relative) const {
    int error = 0;
    std::string text = ReadRegularFile(m_dir / relative, ATTRIBUTE_LIMIT, error).value_or("");
    // Drops the newline that ends an attribute; text of nothing but blanks becomes empty, again
    // through npos + 1 being 0.
    text.erase(text.find_last_not_of(" \n") + 1);
    return text;
}

bool UsbGadget::BindTo(const std::string& udc, int& error) {
    error = WriteAttribute(m_dir / "UDC", udc);
    if (error == 0) {
        // Remembered past Unbind, so a device plugged in again returns to the same controller.
        m_udc = udc;
        m_bound = true;
    }
    return error == 0;
}

void UsbGadget::Bind() {
    if (m_bound) {
        return;
    }
    // Stands when there is no controller at all; otherwise the error thrown is that of the last
    // one tried.
    int error = ENODEV;
    if (!m_udc.empty()) {
        if (!BindTo(m_udc, error)) {
            Throw(error, "binding the gadget to " + m_udc);
        }
        return;
    }
    for (const std::string& udc : Controllers()) {
        // Another gadget holds it: EBUSY, and the next one is tried.
        if (BindTo(udc, error)) {
            return;
        }
    }
    Throw(error, std::string("no free USB device controller in ") + UDC_CLASS);
}

void UsbGadget::Unbind() noexcept {
    if (m_bound) {
        WriteAttribute(m_dir / "UDC", "\n");
        m_bound = false;
    }
}

fs::path UsbGadget::HidNode() const {
    // The attribute reads "major:minor", and the minor numbers the node: "236:0" gives /dev/hidg0.
    const std::string dev = ReadAttribute(std::string(HID_FUNCTION) + "/dev");
    return "/dev/hidg" + dev.substr(dev.find(':') + 1);
}

fs::path UsbGadget::SerialNode() const {
    return "/dev/ttyGS" + ReadAttribute(std::string(ACM_FUNCTION) + "/port_num");
}

std::optional<fs::path> UsbGadget::HostController() const {
    // With no controller named, m_udc is empty until Bind succeeds, so this yields nothing before
    // then. Afterwards dummy_udc.1 leads to /sys/devices/platform/dummy_hcd.1.
    if (!m_udc.starts_with(DUMMY_UDC_PREFIX)) {
        return std::nullopt;
    }
    return DUMMY_HCD_DEVICES + m_udc.substr(std::string(DUMMY_UDC_PREFIX).size());
}
