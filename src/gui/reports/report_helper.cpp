/*
 * Hands a run of a report's pages to a second process and collects the PDF it draws. The start
 * step passes page numbers as arguments and the packed datasets with their limits on standard
 * input, then closes that pipe. The finish step waits, reads the document from standard output and
 * the notes from standard error, and drops the process. A failed helper shows as false or an empty
 * document, so the caller can draw those pages itself. Program path and thresholds sit in one
 * process-wide settings object.
 */
#include "gui/reports/report_helper.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

#include "core/reports/page_transfer.hpp"

namespace nivaro::reports {

namespace {

constexpr int kInputDeadlineMs = 5000;

struct HelperSettings {
    QString program;  // empty: nivaro-cli beside the running program
    int from_pages = 20;
    int least_wait_ms = kDefaultHelperLeastWaitMs;
};
HelperSettings& settings() {
    static HelperSettings s;
    return s;
}

}  // namespace

void set_report_helper(const QString& program, int from_pages, int least_wait_ms) {
    settings() = {program, from_pages, least_wait_ms};
}

QString report_helper_program() {
    // A program set explicitly is returned without a check; a path that cannot be run shows up in
    // start, when waitForStarted fails.
    if (!settings().program.isEmpty()) return settings().program;
    if (!QCoreApplication::instance()) return {};
    const QFileInfo beside(QCoreApplication::applicationDirPath() + QStringLiteral("/nivaro-cli"));
    return beside.isFile() && beside.isExecutable() ? beside.absoluteFilePath() : QString();
}

int report_helper_from_pages() {
    return settings().from_pages;
}

int report_helper_least_wait_ms() {
    return settings().least_wait_ms;
}

ReportHelper::~ReportHelper() {
    stop();
}

void ReportHelper::stop() {
    // The wait after the kill has no time limit, so the process has ended before its QProcess is
    // destroyed.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(-1);
    }
    process_.reset();
}

bool ReportHelper::start(const std::vector<Dataset>& datasets, int first, int count, int total,
                         bool number_pages, const std::vector<Limit>& limits) {
    const QString program = report_helper_program();
    if (program.isEmpty()) return false;
    const std::string input = pack_datasets(datasets, static_cast<std::size_t>(first),
                                            static_cast<std::size_t>(count), limits);
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process_->setProcessEnvironment(environment);
    // The dataset index counts from 0 and the page number from 1: first = 20 of total = 30 passes
    // "21" and "30". The count is not an argument.
    process_->start(
        program, {QStringLiteral("report-part"), QString::number(first + 1), QString::number(total),
                  number_pages ? QStringLiteral("numbered") : QStringLiteral("plain")});
    if (!process_->waitForStarted(-1)) {
        process_.reset();
        return false;
    }
    // A helper reads its input at once; one that does not within seconds is not waited for.
    process_->write(input.data(), static_cast<qint64>(input.size()));
    // One deadline covers the whole loop: each wait gets only the time left, so many small writes
    // cannot add up to more than the limit.
    const QDeadlineTimer deadline(kInputDeadlineMs);
    while (process_->bytesToWrite() > 0 && !deadline.hasExpired())
        if (!process_->waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) break;
    if (process_->bytesToWrite() > 0 || process_->state() != QProcess::Running) {
        stop();
        return false;
    }
    // Closing the channel gives the helper the end of its input.
    process_->closeWriteChannel();
    return true;
}

QByteArray ReportHelper::finish(std::vector<std::string>& notes,
                                const std::function<bool()>& keep_waiting, int wait_ms) {
    if (!process_) return {};
    // Waiting, QProcess keeps reading both pipes, so the helper never blocks on a full one.
    const QDeadlineTimer deadline(wait_ms);
    // Waiting in slices of 100 ms lets keep_waiting be asked in between. The deadline is checked
    // after a slice, so wait_ms = 250 gives up at about 300 ms.
    while (!process_->waitForFinished(100)) {
        // waitForFinished also returns false for a process that is no longer running; without this
        // check the loop would go on until the deadline.
        if (process_->state() == QProcess::NotRunning) break;
        if (keep_waiting && !keep_waiting()) {
            stop();
            cancelled_ = true;
            return {};
        }
        if (deadline.hasExpired()) {  // a stuck helper: its pages are drawn here
            stop();
            return {};
        }
    }
    const QByteArray document = process_->readAllStandardOutput();
    const QByteArray said = process_->readAllStandardError();
    // Notes are kept even when the helper failed and its document is dropped.
    for (const QByteArray& line : said.split('\n'))
        if (!line.isEmpty()) notes.push_back(line.toStdString());
    const bool ok = process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 0;
    process_.reset();
    return ok ? document : QByteArray();
}

}  // namespace nivaro::reports
