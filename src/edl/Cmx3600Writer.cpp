#include "Cmx3600Writer.h"

#include "Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <optional>

namespace {

bool isPrintableAscii(char32_t c)
{
    return c >= 0x20 && c < 0x7F;
}

// Characters whose ASCII form their decomposition does not give.
const char *spelledOut(char32_t c)
{
    switch (c) {
    case 0xC6: return "AE";
    case 0xE6: return "ae";
    case 0xD8: return "O";
    case 0xF8: return "o";
    case 0xDF: return "ss";
    case 0xDE: return "TH";
    case 0xFE: return "th";
    case 0xD0: return "D";
    case 0xF0: return "d";
    case 0x110: return "D";
    case 0x111: return "d";
    case 0x141: return "L";
    case 0x142: return "l";
    case 0x152: return "OE";
    case 0x153: return "oe";
    case 0xAB: case 0xBB: case 0x201C: case 0x201D: case 0x201E: return "\"";
    case 0x2018: case 0x2019: case 0x201A: return "'";
    case 0x2013: case 0x2014: return "-";
    case 0xB7: return ".";
    case 0xD7: return "x";
    default: return nullptr;
    }
}

// The ASCII form of one character not printable ASCII itself.
void appendAscii(QString &out, char32_t c)
{
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
        out += QLatin1Char(' ');
        return;
    }
    if (const char *spelled = spelledOut(c)) {
        out += QLatin1String(spelled);
        return;
    }
    // Compatibility decomposition without the combining marks: é is e and an acute accent,
    // the ligature fi is f and i, a no-break space is a space.
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QString kept;
    for (const QChar part : decomposed) {
        if (isPrintableAscii(part.unicode()))
            kept += part;
        else if (part.category() != QChar::Mark_NonSpacing) {
            kept.clear();
            break;
        }
    }
    out += kept.isEmpty() ? QStringLiteral("?") : kept;
}

bool isReelCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

} // namespace

QString Cmx3600Writer::ascii(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isPrintableAscii(c.unicode())) {
            out += c;
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text[++i]);
        else if (c.isSurrogate())
            code = 0xFFFD;
        appendAscii(out, code);
    }
    return out;
}

QString Cmx3600Writer::reelOf(const QString &name, int camera)
{
    QString reel = ascii(name.trimmed()).toUpper();
    for (QChar &c : reel) {
        if (!isReelCharacter(c))
            c = QLatin1Char('_');
    }
    reel.truncate(ReelWidth);
    return reel.isEmpty() ? QStringLiteral("CAM%1").arg(camera) : reel;
}

QString Cmx3600Writer::cameraName(const CameraTable &cameras, int camera)
{
    const QString name = cameras.reelName(camera).trimmed();
    return name.isEmpty() ? QStringLiteral("Camera %1").arg(camera) : name;
}

namespace {

// What readers of CMX 3600 take from a "* " line that begins with it. A keyword of the first
// kind is one followed by ':' (blanks before it allowed): "Source file missing" is no keyword.
// One of the second kind ends where no letter or digit follows: "M2 CAM1" is one, "M25" is not.
constexpr const char *ColonKeywords[] = {
    "FROM CLIP NAME", "TO CLIP NAME", "KEY CLIP NAME", "CLIP NAME", "FROM CLIP", "TO CLIP",
    "FROM FILE",      "TO FILE",      "SOURCE FILE",   "LOC",       "COMMENT",
};
constexpr const char *WordKeywords[] = {"ASC_SOP", "ASC_SAT", "ASC_CC_XML", "M2", "AUDIO", "EFFECTS NAME IS", "FREEZE FRAME"};

bool beginsWithKeyword(QStringView text)
{
    for (const char *keyword : ColonKeywords) {
        const QLatin1StringView word(keyword);
        if (!text.startsWith(word, Qt::CaseInsensitive))
            continue;
        QStringView rest = text.mid(word.size());
        while (!rest.isEmpty() && rest.front() == QLatin1Char(' '))
            rest = rest.mid(1);
        if (rest.startsWith(QLatin1Char(':')))
            return true;
    }
    for (const char *keyword : WordKeywords) {
        const QLatin1StringView word(keyword);
        if (text.startsWith(word, Qt::CaseInsensitive)
            && (text.size() == word.size() || !text[word.size()].isLetterOrNumber()))
            return true;
    }
    return false;
}

} // namespace

QString Cmx3600Writer::commentLine(const QString &comment)
{
    const QString text = ascii(comment);
    QStringView start(text);
    while (!start.isEmpty() && start.front() == QLatin1Char(' '))
        start = start.mid(1);
    return beginsWithKeyword(start) ? QStringLiteral("* COMMENT: ") + text : QStringLiteral("* ") + text;
}

std::array<QString, CameraTable::CameraCount> Cmx3600Writer::reels(const CameraTable &cameras)
{
    std::array<QString, CameraTable::CameraCount> result;
    QSet<QString> taken;
    for (int camera = 1; camera <= CameraTable::CameraCount; ++camera) {
        const QString base = reelOf(cameras.reelName(camera), camera);
        QString reel = base;
        // Each try has a suffix no other camera tries, so this ends within 16 tries.
        for (int tag = camera; taken.contains(reel); tag += CameraTable::CameraCount) {
            const QString suffix = QLatin1Char('_') + QString::number(tag);
            reel = base.left(ReelWidth - suffix.size()) + suffix;
        }
        taken.insert(reel);
        result[static_cast<size_t>(camera - 1)] = reel;
    }
    return result;
}

QString Cmx3600Writer::channel(const QString &editType)
{
    const QString type = editType.trimmed().toUpper();
    return Channels.contains(type) ? type : DefaultChannel;
}

QString Cmx3600Writer::formatLine(const FrameRate &rate)
{
    return rate.dropFrame() ? DropFrameFormatLine : FormatLine;
}

QString Cmx3600Writer::eventLine(int number, const QString &reel, const QString &channel, const EdlEvent &event,
                                 const FrameRate &rate)
{
    const auto time = [&rate](const EdlTimecode &timecode) { return rate.text(timecode.timeOfDay()).toLatin1(); };
    return QString::asprintf("%03d  %-8s %-4s  %-4s %3s %s %s %s %s", number, reel.toLatin1().constData(),
                             channel.toLatin1().constData(), "C", "", time(event.sourceIn).constData(),
                             time(event.sourceOut).constData(), time(event.recordIn).constData(),
                             time(event.recordOut).constData());
}

void Cmx3600Writer::checkRate(const EdlEvent &event, const FrameRate &rate)
{
    const std::pair<const EdlTimecode *, int> times[] = {
        {&event.sourceIn, event.openRow}, {&event.sourceOut, event.closeRow},
        {&event.recordIn, event.openRow}, {&event.recordOut, event.closeRow}};
    for (const auto &[time, row] : times) {
        const QString misfit = rate.misfit(time->timeOfDay());
        if (!misfit.isEmpty())
            throw CorvaneError(QStringLiteral("Row %1: %2").arg(row + 1).arg(misfit));
    }
}

namespace {

// "hh:mm:ss:ff" of the time of day into out (11 characters), ';' before the frames for drop
// frame.
char *timecodeChars(char *out, const EdlTimecode &timecode, bool dropFrame)
{
    const EdlTimecode time = timecode.timeOfDay();
    for (const int field : {time.hours(), time.minutes(), time.seconds(), time.frames()}) {
        *out++ = static_cast<char>('0' + field / 10 % 10);
        *out++ = static_cast<char>('0' + field % 10);
        *out++ = ':';
    }
    if (dropFrame)
        out[-4] = ';';
    return out - 1;
}

} // namespace

void Cmx3600Writer::write(const QString &title, const QList<EdlEvent> &events, const CameraTable &cameras,
                          const FrameRate &rate, EdlText &text, const QList<Recording> &recordings)
{
    const Events each = [&events](const EdlRows::EachEvent &event) {
        for (const EdlEvent &e : events)
            event(e);
    };
    write(title, each, cameras, rate, text, recordings);
}

void Cmx3600Writer::write(const QString &title, const Events &events, const CameraTable &cameras,
                          const FrameRate &rate, EdlText &text, const QList<Recording> &recordings)
{
    // A time the rate refuses is told once the events are all made, so that a row the events
    // refuse is told first wherever it is.
    std::optional<CorvaneError> misfit;
    events([&](const EdlEvent &event) {
        if (misfit)
            return;
        try {
            checkRate(event, rate);
        } catch (const CorvaneError &error) {
            misfit = error;
        }
    });
    if (misfit)
        throw *misfit;
    writeChecked(title, events, cameras, rate, text, recordings);
}

void Cmx3600Writer::writeChecked(const QString &title, const Events &events, const CameraTable &cameras,
                                 const FrameRate &rate, EdlText &text, const QList<Recording> &recordings)
{
    text.addLine(QString(QStringLiteral("TITLE: ") + ascii(title)));
    text.addLine(formatLine(rate));
    const std::array<QString, CameraTable::CameraCount> cameraReels = reels(cameras);
    // The start of each camera's event lines after the number, and its clip name line.
    std::array<QByteArray, CameraTable::CameraCount> heads;
    std::array<QByteArray, CameraTable::CameraCount> clipNames;
    for (int camera = 1; camera <= CameraTable::CameraCount; ++camera) {
        const size_t c = static_cast<size_t>(camera - 1);
        heads[c] = QString::asprintf("  %-8s %-4s  %-4s %3s ", cameraReels[c].toLatin1().constData(),
                                     channel(cameras.editType(camera)).toLatin1().constData(), "C", "")
                       .toLatin1();
        clipNames[c] = QByteArray("* FROM CLIP NAME: ") + ascii(cameraName(cameras, camera)).toLatin1();
    }
    // The line naming each camera's recording, empty for none.
    std::array<QByteArray, CameraTable::CameraCount> sourceFiles;
    for (const Recording &recording : recordings) {
        if (recording.camera >= 1 && recording.camera <= CameraTable::CameraCount) {
            const QString path = QDir::toNativeSeparators(QFileInfo(recording.path).absoluteFilePath());
            sourceFiles[static_cast<size_t>(recording.camera - 1)] = QByteArray("* SOURCE FILE: ") + ascii(path).toLatin1();
        }
    }
    int number = 0;
    char times[4 * 12];
    events([&](const EdlEvent &event) {
        const size_t c = static_cast<size_t>(event.camera - 1);
        // "%03d"
        if (++number < 100)
            text.appendBytes(number < 10 ? "00" : "0");
        text.appendNumber(number);
        text.appendBytes(heads[c]);
        char *end = times;
        for (const EdlTimecode *time : {&event.sourceIn, &event.sourceOut, &event.recordIn, &event.recordOut}) {
            end = timecodeChars(end, *time, rate.dropFrame());
            *end++ = ' ';
        }
        text.append(QLatin1String(times, end - times - 1));
        text.endLine();
        text.appendBytes(clipNames[c]);
        text.endLine();
        if (!sourceFiles[c].isEmpty()) {
            text.appendBytes(sourceFiles[c]);
            text.endLine();
        }
        for (const EdlComment &comment : event.comments)
            text.addLine(commentLine(comment.text));
    });
    text.finish();
}

QStringList Cmx3600Writer::lines(const QString &title, const QList<EdlEvent> &events, const CameraTable &cameras,
                                  const FrameRate &rate)
{
    EdlText text;
    write(title, events, cameras, rate, text);
    return EdlText::linesOf(text.bytes());
}
