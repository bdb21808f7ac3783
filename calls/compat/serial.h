// Serial ports of the system-library layer: COMn opened on a Linux terminal
// device and driven through termios (calls/compat/serial.cpp).
#pragma once
#include <cstdint>
#include <string>

namespace bas {

// The device control block as the program sees it (28 bytes; offsets in
// serial.cpp). Linux keeps most of it in termios; the rest (limits and
// characters it has no place for, the line controls) is remembered here.
struct DeviceControl {
  uint32_t baudRate = 9600;
  uint32_t flags = 0;
  uint16_t xonLimit = 0, xoffLimit = 0;
  uint8_t byteSize = 8, parity = 0, stopBits = 0;
  uint8_t xonChar = 0x11, xoffChar = 0x13, errorChar = 0, eofChar = 0, evtChar = 0;
};

// The five read and write timeouts, in milliseconds (20 bytes).
struct CommTimeouts {
  uint32_t readInterval = 0, readMultiplier = 0, readConstant = 0;
  uint32_t writeMultiplier = 0, writeConstant = 0;
};

class SerialPort {
 public:
  SerialPort(int fd, std::string device) : fd_(fd), device_(std::move(device)) {}
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  int fd() const { return fd_; }
  const std::string& device() const { return device_; }

  DeviceControl control;  // the last block set (fields termios does not hold)
  CommTimeouts timeouts;
  // Line error counters at the last ClearCommError (frame, overrun, parity,
  // break), where the driver counts them.
  uint32_t counted[4] = {};

 private:
  int fd_;
  std::string device_;
};

// The device that port n (1 to 256) stands for: $BASRT_COMn, else
// /dev/ttyS(n-1).
std::string serialDevice(int n);
// The port number of a name the program opens ("COM3", "\\.\COM12",
// "com4:"), or 0 when it names no serial port.
int serialPortNumber(const std::string& name);

}  // namespace bas
