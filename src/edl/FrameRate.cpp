#include "FrameRate.h"

#include "Errors.h"

#include <QLatin1Char>

namespace {

struct KnownRate {
    const char *name;
    int timebase;
    bool ntsc;
};

// The rates known by their decimal name; every other rate is a whole number.
constexpr KnownRate NtscRates[] = {
    {"23.976", 24, true},
    {"23.98", 24, true},
    {"29.97", 30, true},
    {"59.94", 60, true},
};

bool dropFrameAllowed(int timebase, bool ntsc)
{
    return ntsc && (timebase == 30 || timebase == 60);
}

} // namespace

std::optional<FrameRate> FrameRate::whole(int fps)
{
    if (fps < EdlTimecode::MinRate || fps > EdlTimecode::MaxRate)
        return std::nullopt;
    return FrameRate(fps, false, false);
}

std::optional<FrameRate> FrameRate::parse(QStringView text)
{
    QStringView rate = text.trimmed();
    bool dropFrame = false;
    if (rate.endsWith(u"NDF", Qt::CaseInsensitive)) {
        rate.chop(3);
    } else if (rate.endsWith(u"DF", Qt::CaseInsensitive)) {
        rate.chop(2);
        dropFrame = true;
    }
    rate = rate.trimmed();
    if (rate.isEmpty())
        return std::nullopt;
    for (const KnownRate &known : NtscRates) {
        if (rate == QLatin1String(known.name)) {
            if (dropFrame && !dropFrameAllowed(known.timebase, known.ntsc))
                return std::nullopt;
            return FrameRate(known.timebase, true, dropFrame);
        }
    }
    // A whole number: digits only (no sign, no blanks, no decimal point).
    for (const QChar c : rate) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int fps = rate.toInt(&ok);
    if (!ok || dropFrame)
        return std::nullopt;
    return whole(fps);
}

QString FrameRate::accepted()
{
    return QStringLiteral("23.976, 24, 25, 29.97, 30, 50, 59.94, 60 or a whole number from %1 to %2; 29.97DF or "
                          "59.94DF for drop frame")
        .arg(EdlTimecode::MinRate)
        .arg(EdlTimecode::MaxRate);
}

FrameRate FrameRate::ofSetting(const QString &key, const QString &text)
{
    const std::optional<FrameRate> rate = parse(text);
    if (!rate)
        throw CorvaneError(QStringLiteral("The \"%1\" setting is '%2', not a frame rate: it takes %3").arg(key, text, accepted()));
    return *rate;
}

std::optional<FrameRate> FrameRate::fromRational(int num, int den, bool dropFrame)
{
    if (num <= 0 || den <= 0)
        return std::nullopt;
    if (num % den == 0) {
        if (dropFrame)
            return std::nullopt;
        return whole(num / den);
    }
    // 24000/1001 and the like, also as 2997/100 and other spellings of the same rate.
    for (int timebase : {24, 30, 60}) {
        if (qint64(num) * 1001 == qint64(den) * timebase * 1000
            || (den == 100 && num == timebase * 100 - timebase / 10)) {
            if (dropFrame && !dropFrameAllowed(timebase, true))
                return std::nullopt;
            return FrameRate(timebase, true, dropFrame);
        }
    }
    return std::nullopt;
}

QString FrameRate::name() const
{
    QString text;
    if (!m_ntsc)
        text = QString::number(m_timebase);
    else if (m_timebase == 24)
        text = QStringLiteral("23.976");
    else if (m_timebase == 30)
        text = QStringLiteral("29.97");
    else
        text = QStringLiteral("59.94");
    if (m_dropFrame)
        text += QStringLiteral(" DF");
    return text;
}

bool FrameRate::fits(const EdlTimecode &timecode) const
{
    if (timecode.frames() >= m_timebase)
        return false;
    // Frame numbers 0 to dropped()-1 do not exist at second 0 of a minute not divisible by ten.
    return !(dropped() > 0 && timecode.seconds() == 0 && timecode.minutes() % 10 != 0
             && timecode.frames() < dropped());
}

QString FrameRate::misfit(const EdlTimecode &timecode) const
{
    if (timecode.frames() >= m_timebase)
        return QStringLiteral("Timecode %1 has more frames than %2 a second").arg(timecode.text()).arg(m_timebase);
    if (!fits(timecode))
        return QStringLiteral("Timecode %1 is not a %2 timecode: drop frame skips frames 00 to %3 at each minute "
                              "but every tenth")
            .arg(timecode.text(), name())
            .arg(dropped() - 1, 2, 10, QLatin1Char('0'));
    return QString();
}

qint64 FrameRate::frameCount(const EdlTimecode &timecode) const
{
    const qint64 minutes = qint64(timecode.hours()) * 60 + timecode.minutes();
    const qint64 numbers = (minutes * 60 + timecode.seconds()) * m_timebase + timecode.frames();
    return numbers - dropped() * (minutes - minutes / 10);
}

EdlTimecode FrameRate::timecode(qint64 frames) const
{
    if (dropped() > 0) {
        // Put the dropped numbers back: nine minutes in every ten drop them.
        const qint64 perMinute = qint64(m_timebase) * 60 - dropped();
        const qint64 perTenMinutes = qint64(m_timebase) * 600 - 9 * dropped();
        const qint64 tens = frames / perTenMinutes;
        const qint64 rest = frames % perTenMinutes;
        frames += 9 * dropped() * tens;
        if (rest > dropped())
            frames += dropped() * ((rest - dropped()) / perMinute);
    }
    const qint64 seconds = frames / m_timebase;
    return EdlTimecode::fromFields(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                                   static_cast<int>(seconds % 60), static_cast<int>(frames % m_timebase));
}

QString FrameRate::text(const EdlTimecode &timecode) const
{
    QString text = timecode.text();
    if (m_dropFrame)
        text[8] = QLatin1Char(';');
    return text;
}

qint64 FrameRate::framesPerDay() const
{
    return frameCount(EdlTimecode::fromFields(EdlTimecode::HoursPerDay, 0, 0, 0));
}
