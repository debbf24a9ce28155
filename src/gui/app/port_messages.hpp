// What the window says when a port does not open, and when a transfer is interrupted.
#pragma once

#include <QString>

#include <cstddef>

#include "core/link/serial_reader.hpp"
#include "core/link/stream_parser.hpp"

namespace nivaro::app {

// The status-bar line of a failed Connect: "Cannot open <device>: <reason>", or a hint to
// choose a port first.
QString connect_failure_status(const link::ConnectFailure& failure);

// The warning box's text: the device, the system's reason and what to do about it. For a
// refused permission: the group that owns the device (`group`, usually "dialout"; empty when
// unknown), how to join it, and to log out and in again.
QString connect_failure_text(const link::ConnectFailure& failure, const QString& group);

// The status-bar line after an outage that dropped a dataset in progress.
QString transfer_interrupted_status(const DroppedDataset& dropped);
// The notice bar's text after that outage: which dataset (`number`, from 1) was dropped, that
// the datasets before it are kept, and what to do.
QString transfer_interrupted_notice(const DroppedDataset& dropped, std::size_t number);

}  // namespace nivaro::app
