#include "link/CSerialPort.h"

// Placeholder until the termios link lands.
struct CSerialPort::Impl {};

CSerialPort::CSerialPort() : m_impl(std::make_unique<Impl>()) {}
CSerialPort::~CSerialPort() = default;
void CSerialPort::SetPortMap(ComPortMap) {}
int CSerialPort::Open(int, int) { return 0; }
int CSerialPort::Close() { return 1; }
int CSerialPort::WriteByte(unsigned char) { return 1; }
int CSerialPort::Write(const unsigned char*, int) { return 0; }
int CSerialPort::Read(unsigned char*, int) { return 0; }
int CSerialPort::ReadExact(unsigned char*, int, int) { return 0; }
int CSerialPort::ReadLine(unsigned char*, int, int) { return 0; }
