/*
 * Builds user-facing sentences from plain values and touches no widget. For a failed Connect, the
 * status function gives one line, while the text function starts from the device and reason and
 * adds advice picked by the error code or reason. For a dropped dataset, one function gives the
 * status line and the other also works out which earlier datasets remain.
 */
#include "gui/app/port_messages.hpp"

#include <cerrno>

#include "core/link/serial_port.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::app {

namespace {

bool permission_refused(const link::ConnectFailure& f) {
    return f.error == EACCES || f.error == EPERM;
}

// Either sign is enough: the reason kPortInUse counts whatever the error code is, and EBUSY counts
// whatever the reason says.
bool port_busy(const link::ConnectFailure& f) {
    return f.reason == link::kPortInUse || f.error == EBUSY;
}

}  // namespace

QString connect_failure_status(const link::ConnectFailure& failure) {
    if (failure.device.empty())
        return QStringLiteral("Choose the instrument's port first, then press Connect");
    return "Cannot open " + q(failure.device) + ": " + q(failure.reason);
}

// The first matching cause wins, so at most one piece of advice is added. An error that fits none
// of the branches leaves just the device and the reason.
QString connect_failure_text(const link::ConnectFailure& failure, const QString& group) {
    QString text =
        "The port " + q(failure.device) + " could not be opened:\n" + q(failure.reason) + ".";
    if (permission_refused(failure)) {
        // An empty group still has to give a command that can be pasted: the text then reads
        // "(usually dialout)" and the command uses dialout. With the group "uucp", both name uucp
        // and "usually" is left out.
        const QString name = group.isEmpty() ? QStringLiteral("dialout") : group;
        text += "\n\nOn Linux, your account must be in the group that owns the device (" +
                (group.isEmpty() ? "usually " + name : name) +
                "). Add it with\n    sudo usermod -aG " + name +
                " $USER\nthen log out and in again.";
    } else if (port_busy(failure)) {
        text +=
            "\n\nAnother program has the port open (another NIVARO Downloader window or "
            "nivaro-cli download). Close it, then press Connect again.";
    } else if (failure.error == ENOENT || failure.error == ENODEV || failure.error == ENXIO) {
        text +=
            "\n\nThe instrument may have been unplugged: check the cable and choose its "
            "port again.";
    }
    return text;
}

QString transfer_interrupted_status(const DroppedDataset& dropped) {
    return QStringLiteral(
               "Transfer interrupted: the dataset in progress was dropped (%1). "
               "Start \"Download data\" again on the instrument")
        .arg(counted(dropped.rows, "row"));
}

QString transfer_interrupted_notice(const DroppedDataset& dropped, std::size_t number) {
    QString text = QStringLiteral("Transfer interrupted: dataset %1 was dropped after %2")
                       .arg(qulonglong(number))
                       .arg(counted(dropped.rows, "row"));
    // Number counts from 1, so number - 1 datasets came before the dropped one: 1 adds nothing, 2
    // adds "dataset 1 is kept", 3 adds "datasets 1 to 2 are kept".
    if (number == 2) text += QStringLiteral("; dataset 1 is kept");
    if (number > 2)
        text += QStringLiteral("; datasets 1 to %1 are kept").arg(qulonglong(number - 1));
    return text +
           ". Start \"Download data\" again on the instrument to receive the dropped dataset.";
}

}  // namespace nivaro::app
