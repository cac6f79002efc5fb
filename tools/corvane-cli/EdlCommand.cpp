// corvane-cli edl: the EDL of a stored capture file, made as the capture window makes it, or its
// timeline for editors.

#include "CliCommands.h"

#include "AppPaths.h"
#include "CameraTable.h"
#include "CaptureFile.h"
#include "CaptureList.h"
#include "Clock.h"
#include "DocumentFiles.h"
#include "EdlBuilder.h"
#include "EdlEvents.h"
#include "EdlFile.h"
#include "IniStore.h"
#include "EdlMaker.h"
#include "EdlRecordings.h"
#include "Errors.h"
#include "Fcp7XmlWriter.h"
#include "FrameRate.h"
#include "KxSettings.h"
#include "EdlText.h"
#include "ErrorReport.h"
#include "SafeFile.h"
#include "OtioWriter.h"
#include "RecordingsPattern.h"
#include "SettingsKeys.h"
#include "Timeline.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <memory>
#include <utility>

namespace {

const char Help[] =
    "Usage: corvane-cli edl CAPTURE.gpo|- [--settings FILE] [--title TEXT] [-o OUT.edl|-]\n"
    "                       [--format corvane|cmx3600|markers|otio|fcp7xml] [--per-camera]\n"
    "                       [--fps RATE] [--media PATTERN]\n"
    "\n"
    "Reads the capture file as Load GPO does, makes its EDL as Make does (the closing row\n"
    "included) and writes it in the .edl file format. \"-\" as CAPTURE.gpo reads the capture\n"
    "from standard input.\n"
    "\n"
    "  --settings FILE  settings file with the reel names, edit types, \"filename\" and \"edlfps\"\n"
    "                   of its current desktop (default: the program's corvane.ini, beside it\n"
    "                   or in $XDG_CONFIG_HOME/corvane); values it lacks come from corvane.def\n"
    "                   (beside the program or in share/corvane). Never written.\n"
    "  --title TEXT     the EDL's title (default: the \"filename\" setting)\n"
    "  -o OUT.edl       write the EDL to this file; \"-\" or none: standard output\n"
    "  --format NAME    corvane: the program's own layout (default); cmx3600: the CMX 3600\n"
    "                   layout, one program cut; markers: DaVinci Resolve's marker EDL, one\n"
    "                   marker per comment; otio: an OpenTimelineIO timeline; fcp7xml: a Final\n"
    "                   Cut Pro 7 XML timeline (in both the program cut, then one disabled\n"
    "                   track per camera)\n"
    "  --per-camera     one EDL per camera used (corvane, cmx3600), written as\n"
    "                   <capture name>_<reel>.edl into the folder -o names (default: the\n"
    "                   current folder)\n"
    "  --fps RATE       frame rate of every format but the program's own layout: 23.976, 24,\n"
    "                   25, 29.97, 30, 50, 59.94, 60 or a whole number from 1 to 100;\n"
    "                   29.97DF or 59.94DF for drop frame (default: the \"edlfps\" setting,\n"
    "                   which takes the same names)\n"
    "  --media PATTERN  the cameras' recordings: {reel} stands for a camera's reel, {camera}\n"
    "                   for its number (/shows/gala/iso/{reel}.mov). Each recording is read\n"
    "                   for its start timecode, frame rate, duration and picture size; one\n"
    "                   missing or unreadable is still referenced, starting at the show's\n"
    "                   first timecode, and a warning says so on standard error\n"
    "\n"
    "Exit status: 0 done, 1 a file or conversion error (a file that would be replaced is left\n"
    "as it was; standard output has had the lines made so far), 2 wrong arguments.\n";

enum class OutputFormat { Corvane, Cmx3600, Markers, Otio, Fcp7Xml };

std::optional<OutputFormat> formatNamed(const QString &name)
{
    if (name == QLatin1String("corvane"))
        return OutputFormat::Corvane;
    if (name == QLatin1String("cmx3600"))
        return OutputFormat::Cmx3600;
    if (name == QLatin1String("markers"))
        return OutputFormat::Markers;
    if (name == QLatin1String("otio"))
        return OutputFormat::Otio;
    if (name == QLatin1String("fcp7xml"))
        return OutputFormat::Fcp7Xml;
    return std::nullopt;
}

// A file (or standard output) written as it is made, in EdlText's parts, so that memory does not
// grow with it; a file replaces an old one only once it is whole, so a conversion that stops at
// an error leaves an old file as it was. (Standard output has had the lines made before the
// error, as the window shows them.)
class StreamedOutput {
public:
    struct WriteFailed {};

    explicit StreamedOutput(const QString &path)
        : m_path(path), m_file(path), m_text([this](QByteArrayView bytes) {
              // After a failure nothing more is written: the first reason is the one told.
              if (!m_error.isEmpty() || !m_file.write(bytes, &m_error))
                  throw WriteFailed();
          })
    {
    }

    // Tells why it cannot be written.
    bool open()
    {
        if (m_file.open(&m_error))
            return true;
        tellError();
        return false;
    }
    EdlText &text() { return m_text; }
    // Once the text is whole: the file in place of the old one. Tells why not.
    bool commit()
    {
        if (m_error.isEmpty() && m_file.commit(&m_error) && !m_file.warning().isEmpty())
            printMessage(m_file.warning());
        if (!m_error.isEmpty()) {
            tellError();
            return false;
        }
        return true;
    }
    bool failed() const { return !m_error.isEmpty(); }
    // Once.
    void tellError() const
    {
        if (std::exchange(m_told, true))
            return;
        printMessage(SafeFile::isStandardOutput(m_path) ? QStringLiteral("Cannot write to standard output")
                                                        : QStringLiteral("Cannot write file %1: %2")
                                                              .arg(QDir::toNativeSeparators(m_path), m_error));
    }

private:
    QString m_path;
    SafeFile::Replacement m_file;
    QString m_error;
    mutable bool m_told = false;
    EdlText m_text;
};

// The timeline of the list, written as it is made, the clips of each track made from the rows
// as they are written (none kept). A file is replaced only once whole.
int writeTimeline(const CaptureList &list, const CameraTable &cameras, const QString &title, const EdlOptions &options,
                  OutputFormat format, const QString &output)
{
    std::optional<EdlRows> rows;
    std::optional<Timeline> timeline;
    // Every time is checked before anything is written.
    try {
        rows.emplace(list);
        timeline = Timeline::fromRows(*rows, rows->comments(), cameras, title, options.rate, options.recordings);
    } catch (const CorvaneError &error) {
        printMessage(error.message());
        return CliExit::Failed;
    }
    StreamedOutput file(output.isEmpty() ? QStringLiteral("-") : output);
    if (!file.open())
        return CliExit::Failed;
    try {
        if (format == OutputFormat::Otio)
            OtioWriter::write(*timeline, file.text());
        else
            Fcp7XmlWriter::write(*timeline, file.text());
    } catch (const CorvaneError &error) {
        printMessage(error.message());
        return CliExit::Failed;
    } catch (const StreamedOutput::WriteFailed &) {
    }
    return file.commit() ? CliExit::Ok : CliExit::Failed;
}

// The CMX 3600 EDL of each camera used, as <name>_<reel>.edl in folder, each file written as it
// is made, one after the other.
int writeEachCamera(const CaptureList &list, const CameraTable &cameras, const EdlOptions &options,
                    const QString &title, const QString &folder, const QString &name, const ProgressFn &progress)
{
    if (!QDir().mkpath(folder)) {
        printMessage(QStringLiteral("Cannot make the folder %1").arg(folder));
        return CliExit::Failed;
    }
    std::unique_ptr<StreamedOutput> file;
    try {
        EdlMaker::makeEachCamera(
            list, cameras, options, title,
            [&](int, const QString &reel) -> EdlText & {
                if (file && !file->commit())
                    throw StreamedOutput::WriteFailed();
                file = std::make_unique<StreamedOutput>(EdlFile::perCameraPath(QDir(folder).filePath(name), reel));
                if (!file->open())
                    throw StreamedOutput::WriteFailed();
                return file->text();
            },
            progress);
    } catch (const CorvaneError &error) {
        printMessage(error.message());
        return CliExit::Failed;
    } catch (const StreamedOutput::WriteFailed &) {
        if (file && file->failed())
            file->tellError();
        return CliExit::Failed;
    }
    return file && !file->commit() ? CliExit::Failed : CliExit::Ok;
}

// One EDL per camera used, as <name>_<reel>.edl in folder.
int writePerCamera(const QList<EdlDocument> &documents, const QString &folder, const QString &name)
{
    if (!QDir().mkpath(folder)) {
        printMessage(QStringLiteral("Cannot make the folder %1").arg(folder));
        return CliExit::Failed;
    }
    for (const EdlDocument &document : documents) {
        try {
            EdlFile::writeText(EdlFile::perCameraPath(QDir(folder).filePath(name), document.reel), document.text);
        } catch (const CorvaneError &error) {
            printMessage(error.message());
            return CliExit::Failed;
        }
    }
    return CliExit::Ok;
}

// Whether the file's "App"/"Exe" names the Corvane program (whose settings corvane-cli reads),
// letter case aside, with or without the ".exe" of Windows.
bool isCorvaneSettingsFile(const IniFile &store)
{
    QString exe = TKxSettingsFile::AsciiUpper(store.readString(SettingsKeys::App, SettingsKeys::Exe, QString()).trimmed());
    if (exe.endsWith(QLatin1String(".EXE")))
        exe.chop(4);
    return exe == QLatin1String("CORVANE");
}

} // namespace

int runEdlCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption settingsOption(QStringLiteral("settings"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption titleOption(QStringLiteral("title"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption outputOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                          QStringLiteral("OUT.edl"));
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(), QStringLiteral("NAME"),
                                          QStringLiteral("corvane"));
    const QCommandLineOption perCameraOption(QStringLiteral("per-camera"));
    const QCommandLineOption fpsOption(QStringLiteral("fps"), QString(), QStringLiteral("RATE"));
    const QCommandLineOption mediaOption(QStringLiteral("media"), QString(), QStringLiteral("PATTERN"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({settingsOption, titleOption, outputOption, formatOption, perCameraOption, fpsOption, mediaOption,
                       helpOption});

    if (!parser.parse(arguments)) {
        printMessage(parser.errorText() + QLatin1Char('\n') + QString::fromLatin1(Help).trimmed());
        return CliExit::Usage;
    }
    if (parser.isSet(helpOption)) {
        printText(QString::fromLatin1(Help));
        return CliExit::Ok;
    }
    // A file written whose owner could not be kept (another user's) is told like any message.
    setErrorPresenter([](const QString &message) { printMessage(message); });
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        printMessage(QString::fromLatin1(Help).trimmed());
        return CliExit::Usage;
    }

    const std::optional<OutputFormat> format = formatNamed(parser.value(formatOption));
    if (!format) {
        printMessage(QStringLiteral("Unknown format: %1\n").arg(parser.value(formatOption))
                     + QString::fromLatin1(Help).trimmed());
        return CliExit::Usage;
    }
    const bool timeline = *format == OutputFormat::Otio || *format == OutputFormat::Fcp7Xml;
    const bool perCamera = parser.isSet(perCameraOption);
    if (perCamera && timeline) {
        printMessage(QStringLiteral("--per-camera is for the EDL formats: a timeline has a track per camera"));
        return CliExit::Usage;
    }
    if (perCamera && *format == OutputFormat::Markers) {
        printMessage(QStringLiteral("--per-camera is for the EDL formats of cameras: markers belong to the whole show"));
        return CliExit::Usage;
    }
    if (perCamera && parser.isSet(outputOption) && SafeFile::isStandardOutput(parser.value(outputOption))) {
        printMessage(QStringLiteral("--per-camera writes a file per camera into a folder, not to standard output"));
        return CliExit::Usage;
    }
    std::optional<FrameRate> fps;
    if (parser.isSet(fpsOption)) {
        fps = FrameRate::parse(parser.value(fpsOption));
        if (!fps) {
            printMessage(QStringLiteral("--fps takes %1, not '%2'").arg(FrameRate::accepted(), parser.value(fpsOption)));
            return CliExit::Usage;
        }
    }

    const QString mediaPattern = parser.value(mediaOption);
    if (parser.isSet(mediaOption)) {
        const QString problem = RecordingsPattern::problem(mediaPattern);
        if (!problem.isEmpty()) {
            printMessage(QStringLiteral("--media: %1").arg(problem));
            return CliExit::Usage;
        }
    }

    // "-" reads the capture from standard input.
    const QString capturePath = positional.first();
    const bool fromStandardInput = capturePath == QLatin1String("-");
    if (!fromStandardInput && !QFileInfo(capturePath).isFile()) {
        printMessage(QStringLiteral("Capture file not found: %1").arg(capturePath));
        return CliExit::Failed;
    }
    // A settings file named on the command line must be there: a mistyped name would otherwise
    // quietly give the factory values. The one beside the program may be missing (never started).
    // Whichever is used must be a settings file of this program, and the default settings file
    // must be there and be one: without it every value would be blank.
    const QString settingsPath = parser.isSet(settingsOption) ? parser.value(settingsOption)
                                                              : AppPaths::settingsFilePath();
    if (parser.isSet(settingsOption) && !QFileInfo(settingsPath).isFile()) {
        printMessage(QStringLiteral("Settings file not found: %1").arg(settingsPath));
        return CliExit::Failed;
    }
    if (QFileInfo(settingsPath).isFile() && !isCorvaneSettingsFile(IniFile(settingsPath))) {
        printMessage(QStringLiteral("Not a Corvane settings file: %1").arg(settingsPath));
        return CliExit::Failed;
    }
    const QString defaultsPath = AppPaths::defaultSettingsFilePath();
    if (!QFileInfo(defaultsPath).isFile()) {
        printMessage(QStringLiteral("Default settings file is missing: %1").arg(defaultsPath));
        return CliExit::Failed;
    }
    if (!isCorvaneSettingsFile(IniFile(defaultsPath))) {
        printMessage(QStringLiteral("Default settings file is invalid: %1").arg(defaultsPath));
        return CliExit::Failed;
    }

    TKxSettingsFile settings(settingsPath, defaultsPath, &printMessage);
    const CameraTable cameras = CameraTable::read([&](const QString &key) { return settings.GetString(key); });
    const QString title = parser.isSet(titleOption) ? parser.value(titleOption)
                                                    : settings.GetString(SettingsKeys::FileName);

    TerminalProgress terminal;
    CaptureList list;
    try {
        const auto reading = [&terminal](qint64 done, qint64 total) { terminal.step("reading", done, total); };
        if (fromStandardInput) {
            QByteArray bytes;
            if (!readStandardInput(bytes)) {
                printMessage(QStringLiteral("Cannot read standard input"));
                return CliExit::Failed;
            }
            CaptureFile::decode(bytes, list, reading);
        } else {
            CaptureFile::LoadGpoFile(list, capturePath, reading);
        }
    } catch (const CorvaneError &error) {
        printMessage(error.message());
        return CliExit::Failed;
    }

    // The rate only where frames are counted or drop frame is written: the program's own layout
    // never reads the setting (unless recordings are to be found).
    FrameRate rate;
    if (fps) {
        rate = *fps;
    } else if (*format != OutputFormat::Corvane || parser.isSet(mediaOption)) {
        try {
            rate = FrameRate::ofSetting(SettingsKeys::EdlFps, settings.GetString(SettingsKeys::EdlFps));
        } catch (const CorvaneError &error) {
            printMessage(error.message());
            return CliExit::Failed;
        }
    }
    EdlOptions options;
    options.layout = *format == OutputFormat::Cmx3600   ? EdlLayout::Cmx3600
                     : *format == OutputFormat::Markers ? EdlLayout::Markers
                                                        : EdlLayout::Corvane;
    options.perCamera = perCamera;
    options.rate = rate;
    // The recordings are found before anything is written; a recording that is missing or cannot
    // be read is told, and still referenced.
    if (parser.isSet(mediaOption)) {
        try {
            options.recordings = EdlRecordings::resolve(mediaPattern, list, cameras, rate);
        } catch (const CorvaneError &error) {
            printMessage(error.message());
            return CliExit::Failed;
        }
        for (const Recording &recording : std::as_const(options.recordings)) {
            if (!recording.warning.isEmpty())
                printMessage(recording.warning);
        }
    }

    if (timeline)
        return writeTimeline(list, cameras, title, options, *format, parser.value(outputOption));

    const QDateTime moment = appClock().now();
    const auto making = [&terminal](qint64 done, qint64 total) { terminal.step("making the EDL", done, total); };
    QString conversionError;
    if (perCamera) {
        const QString folder = parser.isSet(outputOption) ? parser.value(outputOption) : QStringLiteral(".");
        const QString name = fromStandardInput ? QStringLiteral("stdin") : QFileInfo(capturePath).completeBaseName();
        if (*format == OutputFormat::Cmx3600)
            return writeEachCamera(list, cameras, options, title, folder, name, making);
        QList<EdlDocument> documents;
        try {
            EdlBuilder builder;
            EdlMaker::make(builder, list, cameras, options, title, EdlBuilder::dateText(moment),
                           EdlBuilder::timeText(moment), documents, making);
        } catch (const CorvaneError &error) {
            conversionError = error.message();
        }
        const int status = writePerCamera(documents, folder, name);
        if (!conversionError.isEmpty())
            printMessage(conversionError);
        return conversionError.isEmpty() ? status : CliExit::Failed;
    }

    const QString output = parser.isSet(outputOption) ? parser.value(outputOption) : QStringLiteral("-");
    StreamedOutput file(output);
    if (!file.open())
        return CliExit::Failed;
    try {
        EdlBuilder builder;
        EdlOptions whole = options;
        whole.perCamera = false;
        EdlMaker::makeWhole(builder, list, cameras, whole, title, EdlBuilder::dateText(moment),
                            EdlBuilder::timeText(moment), file.text(), making);
    } catch (const CorvaneError &error) {
        conversionError = error.message();
    } catch (const StreamedOutput::WriteFailed &) {
    }
    if (conversionError.isEmpty() || file.failed()) {
        if (!file.commit())
            return CliExit::Failed;
    }
    if (!conversionError.isEmpty()) {
        printMessage(conversionError);
        return CliExit::Failed;
    }
    return CliExit::Ok;
}
