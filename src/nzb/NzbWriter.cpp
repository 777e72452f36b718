/*
 * Builds an NZB document in memory and saves it to disk as one step. WriteNzbFile gets the
 * complete text from NzbDocument before it opens the target, and NzbDocument has WriteFile add one
 * element per entry. Texts from servers go through TextOf first, so the XML writer receives valid
 * Unicode without forbidden control characters.
 */
#include "nzb/NzbWriter.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>
#include <QXmlStreamWriter>

namespace {

// Server texts are bytes: UTF-8 where they are valid UTF-8, Latin-1
// otherwise. Control characters other than tab are not allowed in XML 1.0
// at all and become spaces.
QString TextOf(const std::string& bytes) {
    // Stateless makes a sequence cut off at the end of the text count as an error, instead of
    // being held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        // Latin-1 maps each byte to one character and so cannot fail: a lone byte E9 becomes "é".
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    for (QChar& c : text) {
        // Line breaks are replaced too, so "a\nb" becomes "a b".
        if (c.unicode() < 0x20 && c != u'\t') {
            c = u' ';
        }
    }
    return text;
}

void WriteFile(QXmlStreamWriter& xml, const cNzbFile& file) {
    xml.writeStartElement(QStringLiteral("file"));
    // Attributes must be written straight after their start element, before any child or text.
    xml.writeAttribute(QStringLiteral("poster"), TextOf(file.Poster));
    xml.writeAttribute(QStringLiteral("date"), QString::number(file.Date));
    xml.writeAttribute(QStringLiteral("subject"), TextOf(file.Subject));
    xml.writeStartElement(QStringLiteral("groups"));
    for (const std::string& group : file.Groups) {
        xml.writeTextElement(QStringLiteral("group"), TextOf(group));
    }
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("segments"));
    for (const cNzbSegment& segment : file.Segments) {
        xml.writeStartElement(QStringLiteral("segment"));
        xml.writeAttribute(QStringLiteral("bytes"), QString::number(segment.Bytes));
        xml.writeAttribute(QStringLiteral("number"), QString::number(segment.Number));
        // The writer escapes markup characters, so the id "a&b@host" is stored as "a&amp;b@host".
        xml.writeCharacters(TextOf(segment.MessageId));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
}

} // namespace

std::string NzbDocument(const std::vector<cNzbFile>& files) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" "
                                "\"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd\">"));
    xml.writeStartElement(QStringLiteral("nzb"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.newzbin.com/DTD/2003/nzb"));
    for (const cNzbFile& file : files) {
        WriteFile(xml, file);
    }
    // Also closes the nzb element, which is still open here.
    xml.writeEndDocument();
    return out.toStdString();
}

bool WriteNzbFile(const std::string& path, const std::vector<cNzbFile>& files, std::string& error) {
    const std::string document = NzbDocument(files);
    // QSaveFile writes to a temporary file that replaces the target only on commit; leaving
    // without a commit discards it and keeps the old file.
    QSaveFile out(QString::fromStdString(path));
    // The order matters: each step runs only if the one before succeeded, and a short write counts
    // as a failure, so an incomplete document is not committed.
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(document.data(), static_cast<qint64>(document.size())) !=
            static_cast<qint64>(document.size()) ||
        !out.commit()) {
        error = "Unable to write to " + path + ": " + out.errorString().toStdString();
        return false;
    }
    return true;
}
