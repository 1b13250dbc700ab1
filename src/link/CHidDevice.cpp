#include "link/CHidDevice.h"

// Placeholder until the hidraw link lands.
struct CHidDevice::Impl {};

CHidDevice::CHidDevice() : m_impl(std::make_unique<Impl>()) {}
CHidDevice::~CHidDevice() = default;
int CHidDevice::Open(int, int) { return 0; }
void CHidDevice::Close() {}
int CHidDevice::IsOpen() const { return 0; }
int CHidDevice::WriteReport(const unsigned char*, int) { return 0; }
int CHidDevice::ReadReport(std::span<unsigned char>) { return 0; }
int CHidDevice::InputReportByteLength() const { return 0; }
int CHidDevice::OutputReportByteLength() const { return 0; }
