#include "MarkersEdlWriter.h"

#include "Cmx3600Writer.h"
#include "Errors.h"

#include <cstdio>

void MarkersEdlWriter::write(const QString &title, const QList<EdlComment> &comments, const FrameRate &rate,
                             EdlText &text)
{
    text.addLine(QString(QStringLiteral("TITLE: ") + Cmx3600Writer::ascii(title)));
    text.addLine(Cmx3600Writer::formatLine(rate));
    text.endLine();
    const QByteArray reel = QByteArrayLiteral("  001      V     C        ");
    const QByteArray marker = QByteArrayLiteral(" |C:") + Colour.toLatin1() + QByteArrayLiteral(" |M:");
    int number = 0;
    for (const EdlComment &comment : comments) {
        const EdlTimecode &in = comment.recordTime;
        const QString misfit = rate.misfit(in);
        if (!misfit.isEmpty())
            throw CorvaneError(QStringLiteral("Row %1: %2").arg(comment.row + 1).arg(misfit));
        const QString inText = rate.text(in);
        const QString outText = rate.text(rate.timecode(rate.frameCount(in) + 1));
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
