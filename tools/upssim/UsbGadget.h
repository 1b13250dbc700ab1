#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A USB device made in configfs: one configuration with a HID function and a
// CDC ACM serial function, bound to a USB device controller (UDC). With the
// kernel's dummy_hcd the device's host side is on the same machine: its
// hidraw node and its ttyACM port appear below the matching dummy_hcd.N as
// for any device plugged in. The device's own ends are /dev/hidgN (one
// output report per read, one input report per write) and /dev/ttyGSN.
// Made by the constructor, taken away (unbound and removed) by the destructor.
class UsbGadget {
public:
    struct Identity {
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        std::string serialNumber;  // none when empty
        std::vector<unsigned char> reportDescriptor;
        // The longest report the HID function carries, without a report ID.
        int reportLength = 1;
    };

    static constexpr const char* CONFIGFS_GADGETS = "/sys/kernel/config/usb_gadget";
    static constexpr const char* UDC_CLASS = "/sys/class/udc";

    // The gadget, not bound yet; `udc` names the controller to bind to
    // (empty: the first that is free). Gadgets of simulators that ended
    // without taking theirs away (killed) go first. Throws std::system_error.
    UsbGadget(const Identity& identity, std::string udc);
    ~UsbGadget();
    UsbGadget(const UsbGadget&) = delete;
    UsbGadget& operator=(const UsbGadget&) = delete;

    // Plugs the device in: binds it to its controller (the one it had
    // before, if any). Throws std::system_error when no controller takes it.
    void Bind();
    // Unplugs it; nothing when it is not bound.
    void Unbind() noexcept;
    bool Bound() const { return m_bound; }
    const std::string& Udc() const { return m_udc; }

    // The device's ends of its functions.
    std::filesystem::path HidNode() const;
    std::filesystem::path SerialNode() const;
    // The platform device of the host side (dummy_hcd.N for dummy_udc.N),
    // when the controller is one of dummy_hcd's.
    std::optional<std::filesystem::path> HostController() const;

private:
    void Make(const Identity& identity);
    // Unbinds and takes away the gadget in `dir`, as far as it was made.
    static void Remove(const std::filesystem::path& dir) noexcept;
    static void RemoveAbandoned() noexcept;
    // Writes `value` as the whole of the attribute; errno, 0 when it took.
    static int WriteAttribute(const std::filesystem::path& file, const std::string& value);
    void Set(const std::string& relative, const std::string& value) const;
    bool BindTo(const std::string& udc, int& error);
    std::string ReadAttribute(const std::string& relative) const;

    std::filesystem::path m_dir;
    std::string m_udc;
    bool m_bound = false;
};
