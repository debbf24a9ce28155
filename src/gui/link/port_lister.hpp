// The system's serial ports, listed through Qt SerialPort.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/link/serial_reader.hpp"

namespace nivaro::link {

// The system's ports (Qt SerialPort's port info), followed by `extra` labels for ports the
// system does not list (command-line devices, the demo simulator), each while its device exists.
std::unique_ptr<PortLister> make_system_port_lister(std::vector<std::string> extra = {});

}  // namespace nivaro::link
