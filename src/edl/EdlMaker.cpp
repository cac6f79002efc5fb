#include "EdlMaker.h"

#include "CaptureList.h"
#include "Cmx3600Writer.h"
#include "EdlBuilder.h"
#include "EdlEvents.h"
#include "Errors.h"
#include "MarkersEdlWriter.h"

#include <array>
#include <optional>

QString EdlMaker::layoutName(EdlLayout layout)
{
    switch (layout) {
    case EdlLayout::Cmx3600: return QStringLiteral("cmx3600");
    case EdlLayout::Markers: return QStringLiteral("markers");
    case EdlLayout::Corvane: break;
    }
    return QStringLiteral("corvane");
}

std::optional<EdlLayout> EdlMaker::layoutNamed(const QString &name)
{
    const QString key = name.trimmed();
    for (EdlLayout layout : {EdlLayout::Corvane, EdlLayout::Cmx3600, EdlLayout::Markers}) {
        if (key.compare(layoutName(layout), Qt::CaseInsensitive) == 0)
            return layout;
    }
    return std::nullopt;
}

void EdlMaker::makeWhole(EdlBuilder &builder, const CaptureList &list, const CameraTable &cameras,
                         const EdlOptions &options, const QString &title, const QString &dateText,
                         const QString &timeText, EdlText &text, const ProgressFn &progress)
{
    if (options.layout == EdlLayout::Corvane) {
        try {
            builder.BuildEdl(list, cameras, title, dateText, timeText, text, progress);
        } catch (...) {
            text.finish();
            throw;
        }
        return;
    }
    // A bad camera state in the last row is told first, as the Corvane layout tells it.
    EdlBuilder::needsClosingRow(list, list.count());
    if (options.layout == EdlLayout::Markers) {
        MarkersEdlWriter::write(title, EdlEvents::comments(list), options.rate, text);
        if (progress)
            progress(list.count(), list.count());
        return;
    }
    // The events are made as they are written, twice (checked, then written), from the rows read
    // once: none is kept.
    const EdlRows rows(list);
    const QList<EdlComment> comments = rows.comments();
    if (progress)
        progress(list.count(), list.count());
    Cmx3600Writer::write(
        title, [&](const EdlRows::EachEvent &each) { rows.eachProgramEvent(comments, each); }, cameras, options.rate,
        text, options.recordings);
}

void EdlMaker::makeEachCamera(const CaptureList &list, const CameraTable &cameras, const EdlOptions &options,
                              const QString &title, const std::function<EdlText &(int camera, const QString &reel)> &open,
                              const ProgressFn &progress)
{
    EdlBuilder::needsClosingRow(list, list.count());
    const EdlRows rows(list);
    const QList<EdlComment> comments = rows.comments();
    // Everything is checked before any EDL is begun, and told in the order the events are made
    // in: the clocks as the program and the cameras' ranges read them, then each camera's times
    // against the rate, camera by camera. A time the rate refuses gives no EDL.
    rows.eachProgramSwitch([](const EdlEvent &) {});
    std::array<bool, CameraTable::CameraCount> used{};
    std::array<std::optional<CorvaneError>, CameraTable::CameraCount> misfits;
    rows.eachRangeOfEveryCamera([&](const EdlEvent &event) {
        const size_t c = static_cast<size_t>(event.camera - 1);
        used[c] = true;
        if (misfits[c])
            return;
        try {
            Cmx3600Writer::checkRate(event, options.rate);
        } catch (const CorvaneError &error) {
            misfits[c] = error;
        }
    });
    for (const std::optional<CorvaneError> &misfit : misfits) {
        if (misfit)
            throw *misfit;
    }
    const auto reels = Cmx3600Writer::reels(cameras);
    for (int camera = 1; camera <= CameraTable::CameraCount; ++camera) {
        if (!used[static_cast<size_t>(camera - 1)])
            continue;
        EdlText &text = open(camera, reels[static_cast<size_t>(camera - 1)]);
        Cmx3600Writer::writeChecked(
            title, [&](const EdlRows::EachEvent &each) { rows.eachCameraEvent(camera, comments, each); }, cameras,
            options.rate, text, options.recordings);
    }
    if (progress)
        progress(list.count(), list.count());
}

void EdlMaker::make(EdlBuilder &builder, const CaptureList &list, const CameraTable &cameras, const EdlOptions &options,
                    const QString &title, const QString &dateText, const QString &timeText,
                    QList<EdlDocument> &documents, const ProgressFn &progress)
{
    documents.clear();
    const auto reels = Cmx3600Writer::reels(cameras);
    const auto reelOf = [&reels](int camera) { return reels[static_cast<size_t>(camera - 1)]; };

    if (!options.perCamera || options.layout == EdlLayout::Markers) {
        documents.append(EdlDocument());
        EdlText text;
        // Room for two lines of 80 bytes a row, taken from the system as it is written (pages
        // not written are never used), so that the bytes are not copied as they grow.
        text.reserve(qsizetype(list.count()) * 160 + 256);
        try {
            makeWhole(builder, list, cameras, options, title, dateText, timeText, text, progress);
        } catch (...) {
            if (options.layout == EdlLayout::Corvane)
                documents.first().text = text.takeBytes();
            else
                documents.clear();
            throw;
        }
        documents.first().text = text.takeBytes();
        documents.first().text.squeeze();
        return;
    }

    if (options.layout == EdlLayout::Corvane) {
        EdlText header;
        header.addLine(EdlBuilder::titleLine(title, dateText, timeText));
        header.addLine(EdlBuilder::FormatLine);
        EdlBuilder::CameraTexts texts;
        // The lines made before a conversion error are kept, as for the whole EDL.
        const auto collect = [&] {
            for (int camera = 1; camera <= CameraTable::CameraCount; ++camera) {
                const EdlText &own = texts[static_cast<size_t>(camera - 1)];
                if (own.lineCount() > 0) {
                    QByteArray text = header.bytes().toByteArray();
                    text.append(own.bytes());
                    documents.append({camera, reelOf(camera), text});
                }
            }
        };
        try {
            builder.BuildEdlPerCamera(list, cameras, texts, progress);
        } catch (...) {
            collect();
            throw;
        }
        collect();
        return;
    }

    // One text at a time, kept as a document once the next is begun.
    EdlText text;
    int camera = 0;
    const auto keep = [&] {
        if (camera != 0)
            documents.append({camera, reelOf(camera), text.takeBytes()});
    };
    try {
        makeEachCamera(
            list, cameras, options, title,
            [&](int next, const QString &) -> EdlText & {
                keep();
                camera = next;
                return text;
            },
            progress);
    } catch (...) {
        // A time the rate refuses: no camera's EDL, as for the whole one.
        documents.clear();
        throw;
    }
    keep();
}

QByteArray EdlMaker::shownText(const QList<EdlDocument> &documents)
{
    if (documents.size() == 1)
        return documents.first().text;
    QByteArray text;
    for (const EdlDocument &document : documents) {
        if (!text.isEmpty())
            text += "\r\n";
        text += document.text;
    }
    return text;
}
