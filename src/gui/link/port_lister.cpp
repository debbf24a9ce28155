// The system's serial ports, as the port chooser lists them.
#include <QFileInfo>
#include <QSerialPortInfo>

#include "core/link/serial_reader.hpp"

namespace nivaro::link {

namespace {

class SystemPortLister : public PortLister {
  public:
    explicit SystemPortLister(std::vector<std::string> extra) : extra_(std::move(extra)) {}

    std::vector<std::string> list_port_labels() override {
        std::vector<std::string> labels;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            labels.push_back(info.systemLocation().toStdString() + ": " +
                             info.description().toStdString());
        for (const std::string& label : extra_) {
            // A port given by hand is listed while its device is there: the simulator's
            // pseudo-terminal goes when the simulator ends.
            if (!QFileInfo::exists(QString::fromStdString(port_device(label)))) continue;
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
