// The system's serial ports on Windows, from the registry's list of COM ports
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: one value per port, its data the port's name), with
// the device's name from SetupAPI when it has one: "COM3: USB Serial Port".
#include <algorithm>
#include <map>

#include "core/link/serial_reader.hpp"
#include "core/platform/win32_text.hpp"
// After windows.h:
#include <devguid.h>
#include <setupapi.h>
#include "gui/link/port_lister.hpp"

namespace nivaro::link {

namespace {

// Walks the values of the key by index and collects their data, in registry order;
// list_port_labels sorts them later. A key that cannot be opened gives an empty list.
std::vector<std::wstring> registry_com_ports() {
    std::vector<std::wstring> ports;
    HKEY key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD name_len = 256;
        wchar_t data[256];
        // One character is held back from the size offered, so the terminator written below fits
        // even when the data fills the buffer: 510 bytes put it at index 255, the last one.
        DWORD data_bytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r = ::RegEnumValueW(key, i, name, &name_len, nullptr, &type,
                                       reinterpret_cast<BYTE*>(data), &data_bytes);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        // Registry strings need not be stored with a terminator, so one is set from the byte count
        // returned.
        data[data_bytes / sizeof(wchar_t)] = L'\0';
        ports.emplace_back(data);
    }
    ::RegCloseKey(key);
    return ports;
}

// The descriptions the Device Manager shows for the Ports class, by port name:
// "USB Serial Port (COM3)" gives COM3 -> "USB Serial Port".
std::map<std::wstring, std::wstring> port_descriptions() {
    std::map<std::wstring, std::wstring> names;
    // DIGCF_PRESENT limits the set to devices that are attached now. The set must be destroyed at
    // the end, so the loop skips a device with continue and does not return.
    HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return names;
    SP_DEVINFO_DATA dev{};
    // SetupAPI checks this size to know the structure's version and fails the call when it is not
    // set.
    dev.cbSize = sizeof dev;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
        HKEY key = ::SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        wchar_t port[256];
        DWORD bytes = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        const bool named =
            ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port),
                               &bytes) == ERROR_SUCCESS &&
            type == REG_SZ;
        ::RegCloseKey(key);
        // The key is already closed here, so skipping a device without a port name leaks nothing.
        if (!named) continue;
        port[bytes / sizeof(wchar_t)] = L'\0';
        // The friendly name is preferred, as it is the text that usually carries the port name;
        // the plain device description is the fallback. A device with neither is left out and
        // later gets the general text.
        wchar_t text[512];
        if (!::SetupDiGetDeviceRegistryPropertyW(set, &dev, SPDRP_FRIENDLYNAME, nullptr,
                                                 reinterpret_cast<BYTE*>(text),
                                                 sizeof text - sizeof(wchar_t), nullptr) &&
            !::SetupDiGetDeviceRegistryPropertyW(set, &dev, SPDRP_DEVICEDESC, nullptr,
                                                 reinterpret_cast<BYTE*>(text),
                                                 sizeof text - sizeof(wchar_t), nullptr))
            continue;
        text[511] = L'\0';
        std::wstring description = text;
        // The port name is cut off because the label already starts with it. A text that is
        // nothing but this tail is kept whole, so the cut never leaves an empty description.
        const std::wstring tail = L" (" + std::wstring(port) + L")";
        if (description.size() > tail.size() && description.ends_with(tail))
            description.resize(description.size() - tail.size());
        names[port] = description;
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return names;
}

// COM2 before COM10.
bool port_order(const std::wstring& a, const std::wstring& b) {
    // The value of the first run of digits: 2 for COM2, 10 for COM10, and 0 for a name without
    // digits, which therefore sorts first.
    auto number = [](const std::wstring& s) {
        std::size_t i = s.find_first_of(L"0123456789");
        return i == std::wstring::npos ? 0L : std::wcstol(s.c_str() + i, nullptr, 10);
    };
    if (number(a) != number(b)) return number(a) < number(b);
    // Equal numbers fall back to the text, so different names never compare as equal and the order
    // stays fixed.
    return a < b;
}

// Joins the two sources: the registry decides which ports are listed, SetupAPI only adds
// descriptions.
class SystemPortLister : public PortLister {
  public:
    explicit SystemPortLister(std::vector<std::string> extra) : extra_(std::move(extra)) {}

    std::vector<std::string> list_port_labels() override {
        std::vector<std::wstring> ports = registry_com_ports();
        std::sort(ports.begin(), ports.end(), port_order);
        const std::map<std::wstring, std::wstring> descriptions = port_descriptions();
        std::vector<std::string> labels;
        for (const std::wstring& port : ports) {
            const auto known = descriptions.find(port);
            const std::wstring description =
                known != descriptions.end() ? known->second : std::wstring(L"Serial port");
            labels.push_back(platform::narrow(port) + ": " + platform::narrow(description));
        }
        // The comparison is by device, not by whole label, so a differing description does not
        // list a port twice. Labels added in this loop are compared too, which also drops repeats
        // within the extras.
        for (const std::string& label : extra_) {
            bool listed = false;
            for (const std::string& l : labels)
                listed = listed || port_device(l) == port_device(label);
            if (!listed) labels.push_back(label);
        }
        return labels;
    }

  private:
    std::vector<std::string> extra_;
};

}  // namespace

std::unique_ptr<PortLister> make_system_port_lister(std::vector<std::string> extra) {
    return std::make_unique<SystemPortLister>(std::move(extra));
}

}  // namespace nivaro::link
