#include "MarkersEdlWriter.h"

#include "Cmx3600Writer.h"
#include "Errors.h"

#include <cstdio>

void MarkersEdlWriter::write(const QString &title, const QList<EdlComment> &comments, int rate, EdlText &text)
{
    if (rate < EdlTimecode::MinRate || rate > EdlTimecode::MaxRate)
        throw CorvaneError(QStringLiteral("The frame rate %1 is not a whole number from %2 to %3")
                               .arg(rate)
                               .arg(EdlTimecode::MinRate)
                               .arg(EdlTimecode::MaxRate));
    text.addLine(QString(QStringLiteral("TITLE: ") + Cmx3600Writer::ascii(title)));
    text.addLine(Cmx3600Writer::FormatLine);
    text.endLine();
    const QByteArray reel = QByteArrayLiteral("  001      V     C        ");
    const QByteArray marker = QByteArrayLiteral(" |C:") + Colour.toLatin1() + QByteArrayLiteral(" |M:");
    int number = 0;
    for (const EdlComment &comment : comments) {
        const EdlTimecode &in = comment.recordTime;
        if (!in.fitsRate(rate))
            throw CorvaneError(QStringLiteral("Row %1: timecode %2 has more frames than %3 a second")
                                   .arg(comment.row + 1)
                                   .arg(in.text())
                                   .arg(rate));
        const QString inText = in.text();
        const QString outText = EdlTimecode::fromFrameCount(in.frameCount(rate) + 1, rate).text();
        char digits[16];
        text.append(QLatin1String(digits, std::snprintf(digits, sizeof digits, "%03d", ++number)));
        text.appendBytes(reel);
        // Source and record alike; the line ends in two blanks, as Resolve writes it.
        for (const QString *time : {&inText, &outText, &inText, &outText}) {
            text.append(*time);
            text.appendSpaces(1);
        }
        text.appendSpaces(1);
        text.endLine();
        text.appendBytes(marker);
        text.append(Cmx3600Writer::ascii(comment.text).replace(QLatin1Char('|'), QLatin1Char('/')));
        text.appendBytes(QByteArrayLiteral(" |D:1"));
        text.endLine();
        text.endLine();
    }
    text.finish();
}
