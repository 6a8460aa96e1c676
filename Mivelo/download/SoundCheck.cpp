#include "download/SoundCheck.h"

#include "base/ProcessRunner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace SoundCheck {

Listing read(const QString &errorOutput)
{
    // FFmpeg lists the streams of each input ("Input #0, hls, from …") and
    // of the written file ("Output #0, mp4, to …"), one indented line each
    // ("Stream #0:1[0x101](ita): Audio: aac …"), before its "Stream
    // mapping:". The messages of its parts ("[hls @ …] …") may come between.
    static const QRegularExpression soundStream(
        QStringLiteral("^Stream #\\d+:\\d+(?:\\[0x[0-9a-fA-F]+\\])?(?:\\([^)]*\\))?: Audio: "));
    enum class Section { none, input, output };
    Section section = Section::none;
    Listing listing;
    for (const QStringView line : QStringView(errorOutput).tokenize(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (line.startsWith(u"Input #")) {
            section = Section::input;
        } else if (line.startsWith(u"Output #")) {
            section = Section::output;
            listing.written = true;
        } else if (!line.startsWith(u' ') && !line.startsWith(u'[')) {
            section = Section::none;
        } else if (soundStream.match(trimmed.toString()).hasMatch()) {
            if (section == Section::input)
                listing.soundRead = true;
            else if (section == Section::output)
                listing.soundWritten = true;
        }
    }
    return listing;
}

QCoro::Task<bool> fileHasSound(QUrl ffmpeg, QString path, CancellationToken token)
{
    // Without an output FFmpeg lists the file it reads and ends with an
    // error status, which says nothing here.
    const QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-i"),
                                QFileInfo(path).absoluteFilePath()};
    QCoro::Task<ProcessRunner::Output> running =
        ProcessRunner::run(ffmpeg.toLocalFile(), arguments, false, {}, token);
    const ProcessRunner::Output output = co_await std::move(running);
    token.throwIfCancelled();
    co_return read(output.stderr).soundRead;
}

QString lostSoundMessage()
{
    return QCoreApplication::translate("SoundCheck",
                                       "Il flusso offre l'audio, ma il file scaricato ne è rimasto privo: il file non "
                                       "è stato salvato. Riprova o scegli un'altra qualità.");
}

} // namespace SoundCheck
