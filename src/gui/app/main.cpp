// The NIVARO Downloader window program.
//   FILE           open a saved download (a capture file) at start ("--" FILE for "-x")
//   --port DEVICE  also offer DEVICE in the port chooser (repeatable)
//   --demo         start the instrument simulator and offer (and preselect) its port
//   --help, --version  print and exit before any display is needed
// NIVARO_STARTUP_PROBE=1 prints "startup-ms <N>" at the window's first paint and quits.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#ifdef __linux__
#include <sys/prctl.h>

#include <csignal>
#endif

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/library/sqlite_library.hpp"
#include "core/library/write_queue.hpp"
#include "core/link/capture_files.hpp"
#include "core/link/dataset_store.hpp"
#include "core/link/serial_reader.hpp"
#include "gui/app/bundled_fonts.hpp"
#include "gui/app/library_controller.hpp"
#include "gui/app/main_window.hpp"
#include "gui/app/window_settings.hpp"
#include "gui/link/port_lister.hpp"
#include "nivaro_version.hpp"

namespace {

const char* const kUsage =
    "Usage: nivaro-downloader [--port DEVICE]... [--demo] [[--] FILE]\n"
    "       nivaro-downloader --help | --version\n"
    "\n"
    "Opens the NIVARO Downloader window: choose the instrument's serial port, press Connect,\n"
    "then start \"Download data\" in the instrument's setting menu.\n"
    "  FILE           opens a saved download (a capture file), as File > Open download does;\n"
    "                 after --, a FILE may start with \"-\"\n"
    "  --port DEVICE  also offers DEVICE in the port chooser (repeatable), for ports the\n"
    "                 system does not list (a pseudo-terminal, a /dev/serial/by-id/ link)\n"
    "  --demo         starts the instrument simulator nivaro-sim and selects its port\n"
    "  --help         prints this text\n"
    "  --version      prints the version\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are accepted too.\n";

struct Options {
    std::vector<std::string> ports;
    bool demo = false;
    QString file;  // a saved download to open
};

// The window's options, read by one parser. --help and --version are answered from the raw
// command line before the QApplication exists, so that they work without a display; the rest
// from the QApplication's arguments, which no longer hold Qt's own options (-platform NAME).
// A value after --port is a device name, never an option; after "--" a FILE may start with
// "-".
class OptionParser {
  public:
    OptionParser() {
        parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser_.addOption(help_);
        parser_.addOption(version_);
        parser_.addOption(port_);
        parser_.addOption(demo_);
    }

    enum class Answer { None, Help, Version };
    Answer early_answer(int argc, char** argv) {
        QStringList args;
        for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        parser_.parse(args);  // Qt's options are not known here: only the answers count
        if (parser_.isSet(help_)) return Answer::Help;
        if (parser_.isSet(version_)) return Answer::Version;
        return Answer::None;
    }

    // Returns false (after a message) on a malformed command line.
    bool parse(const QStringList& args, Options& options) {
        if (!parser_.parse(args)) {
            const QStringList unknown = parser_.unknownOptionNames();
            if (!unknown.isEmpty()) return refuse("unknown option " + as_given(args, unknown[0]));
            // Only --port takes a value.
            if (parser_.errorText().startsWith(QLatin1String("Missing value")))
                return refuse("--port needs a DEVICE");
            return refuse(parser_.errorText().toStdString());
        }
        const QStringList files = parser_.positionalArguments();
        if (files.size() > 1) return refuse("only one FILE, got " + files[1].toStdString());
        for (const QString& device : parser_.values(port_))
            options.ports.push_back(device.toStdString());
        options.demo = parser_.isSet(demo_);
        options.file = files.value(0);
        return true;
    }

  private:
    static bool refuse(const std::string& problem) {
        std::cerr << "nivaro-downloader: " << problem << "\n\n" << kUsage;
        return false;
    }
    // An option as it was written: "--name" or "-name".
    static std::string as_given(const QStringList& args, const QString& name) {
        const QString dashed = QStringLiteral("--") + name;
        for (const QString& a : args)
            if (a == dashed || a.startsWith(dashed + QLatin1Char('='))) return dashed.toStdString();
        return "-" + name.toStdString();
    }

    QCommandLineParser parser_;
    const QCommandLineOption help_{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
    const QCommandLineOption version_{QStringLiteral("version")};
    const QCommandLineOption port_{QStringLiteral("port"), QString(), QStringLiteral("DEVICE")};
    const QCommandLineOption demo_{QStringLiteral("demo")};
};

QString find_simulator() {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("nivaro-sim");
    if (QFileInfo(beside).isExecutable()) return beside;
    return QStandardPaths::findExecutable(QStringLiteral("nivaro-sim"));
}

// Starts the simulator and returns the device path it prints first; empty on failure.
QString start_simulator(QProcess& sim, nivaro::Notes& notes) {
    const QString program = find_simulator();
    if (program.isEmpty()) {
        notes.note("nivaro-sim not found");
        return {};
    }
    sim.setProgram(program);
    // --repeat: every Connect gets the download again, not only the first.
    sim.setArguments({"--datasets", "6", "--samples", "200", "--repeat"});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef __linux__
    // The simulator ends with this program even when it is killed.
    sim.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    sim.start();
    if (!sim.waitForStarted(5000)) {
        notes.note("nivaro-sim could not start: " + sim.errorString().toStdString());
        return {};
    }
    QElapsedTimer waited;
    waited.start();
    while (!sim.canReadLine() && waited.elapsed() < 5000 && sim.state() == QProcess::Running)
        sim.waitForReadyRead(100);
    const QString device = QString::fromUtf8(sim.readLine()).trimmed();
    if (device.isEmpty()) notes.note("nivaro-sim gave no device");
    return device;
}

// Reports the time from program start to the window's first paint, then quits.
class StartupProbe : public QObject {
  public:
    explicit StartupProbe(const QElapsedTimer& clock) : clock_(clock) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            std::cout << "startup-ms " << clock_.elapsed() << std::endl;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    const QElapsedTimer& clock_;
    bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer since_start;
    since_start.start();
    OptionParser parser;
    switch (parser.early_answer(argc, argv)) {
        case OptionParser::Answer::Help:
            std::cout << kUsage;
            return 0;
        case OptionParser::Answer::Version:
            std::cout << "nivaro-downloader " << nivaro::kVersionText << '\n';
            return 0;
        case OptionParser::Answer::None:
            break;
    }
    QApplication app(argc, argv);
    nivaro::app::add_bundled_fonts();
    // The program's name for Qt and the desktop, whatever the file is called.
    QCoreApplication::setApplicationName(QStringLiteral("nivaro-downloader"));
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.velmora.NivaroDownloader"));

    Options options;
    if (!parser.parse(app.arguments(), options)) return 2;
    nivaro::StreamNotes notes(std::cout);  // console notes: standard output

    std::vector<std::string> extra;
    for (const std::string& device : options.ports) extra.push_back(device + ": command line");
    QProcess simulator;
    std::string demo_label;
    if (options.demo) {
        const QString device = start_simulator(simulator, notes);
        if (!device.isEmpty()) {
            demo_label = device.toStdString() + ": NIVARO simulator";
            extra.push_back(demo_label);
        }
    }

    // The lab library, used on a thread of its own; the first start imports the saved
    // downloads. A library that cannot be used is told, and the window works without it.
    nivaro::app::LibraryController library(
        [] { return nivaro::library::open_user_library(); },
        nivaro::library::queue_file_of(nivaro::link::library_file()));

    nivaro::DatasetStore store;
    nivaro::app::MainWindow window(store, nivaro::link::make_system_port_lister(extra), notes);
    window.set_library(&library);
    window.set_ask_before_cutting(true);
    library.import_folder(nivaro::link::saved_downloads_folder());
    if (!demo_label.empty()) window.update_name_port(QString::fromStdString(demo_label));
    // The size and position of the last run, when the screen still shows them.
    nivaro::app::restore_window_geometry(window);

    std::unique_ptr<StartupProbe> probe;
    if (qEnvironmentVariable("NIVARO_STARTUP_PROBE") == QLatin1String("1")) {
        probe = std::make_unique<StartupProbe>(since_start);
        window.installEventFilter(probe.get());
        for (QWidget* w : window.findChildren<QWidget*>()) w->installEventFilter(probe.get());
    }
    window.show();
    window.start();
    if (!options.file.isEmpty()) window.open_download(options.file);
    // For checks of a build without a desktop (the Windows build under Wine): saves the window
    // as drawn, once the opened download is on display, to the PNG named, then quits.
    const QString screenshot = qEnvironmentVariable("NIVARO_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(3000, &window, [&window, screenshot] {
            if (!window.grab().save(screenshot, "PNG"))
                std::cerr << "nivaro-downloader: could not save " << screenshot.toStdString()
                          << '\n';
            QCoreApplication::quit();
        });
    }

    const int status = app.exec();
    window.on_closing();
    if (simulator.state() != QProcess::NotRunning) {
        simulator.kill();
        simulator.waitForFinished(2000);
    }
    return status;
}
