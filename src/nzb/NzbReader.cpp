/*
 * Turns an NZB document, held in memory or on disk, into a list of cNzbFile entries plus what its
 * head says. ReadNzbFile loads the file within a byte bound, unpacks gzip data and hands the text
 * to ParseNzb, which runs a TNzbParser over it in one forward pass. A refusal at any point
 * discards what was gathered, so a caller gets a whole document or an error. The overloads without
 * a head pass a throwaway one to the others.
 */
#include "nzb/NzbReader.h"

#include "nntp/MessageId.h"
#include "nzb/Gunzip.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>

namespace {

// Whether text is an integer as written ("-12", "+7", "0042"), whatever its
// size: one that does not fit is refused, not read as none.
bool LooksLikeInteger(QStringView text) {
    text = text.trimmed();
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        text = text.mid(1);
    }
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Serves a single Parse call, which uses up the stream. Each Read method is entered with the
// stream on its element's start tag and leaves it on the matching end tag, unless an error stopped
// it; the loops of the callers rely on that to stay at their own level.
class TNzbParser {
  public:
    explicit TNzbParser(std::string_view document)
        : xml_(QByteArray(document.data(), static_cast<qsizetype>(document.size()))) {}

    bool Parse(std::vector<cNzbFile>& files, cNzbHead& head, std::string& error) {
        files.clear();
        head = cNzbHead();
        if (xml_.readNextStartElement()) {
            if (xml_.name() != u"nzb") {
                Fail("the document is a '" + xml_.name().toString().toStdString() +
                     "', not an 'nzb'");
            } else {
                ReadNzb(files, head);
            }
        }
        // The loops end alike at an end tag and at an XML error, so a document that broke off is
        // told from a finished one only here.
        if (!failure_ && xml_.hasError()) {
            Fail(xml_.errorString().toStdString());
        }
        if (!failure_ && files.empty()) {
            error = "The NZB file lists no file.";
            return false;
        }
        if (failure_) {
            error = *failure_;
            files.clear();
            head = cNzbHead();
            return false;
        }
        return true;
    }

  private:
    // Keeps the first failure with the position it was met at; later ones do not overwrite it.
    // Raising the error in the stream as well makes readNextStartElement return false from then
    // on, which unwinds the nested loops.
    void Fail(const std::string& why) {
        if (!failure_) {
            failure_ = "Malformed NZB file (line " + std::to_string(xml_.lineNumber()) +
                       ", column " + std::to_string(xml_.columnNumber()) + "): " + why;
        }
        xml_.raiseError(QString::fromStdString(why));
    }

    void ReadNzb(std::vector<cNzbFile>& files, cNzbHead& head) {
        while (!failure_ && xml_.readNextStartElement()) {
            if (xml_.name() == u"file") {
                cNzbFile file;
                ReadFile(file);
                if (!file.Segments.empty()) {
                    files.push_back(std::move(file));
                }
            } else if (xml_.name() == u"head") {
                ReadHead(head);
            } else {
                xml_.skipCurrentElement(); // anything newer
            }
        }
    }

    void ReadHead(cNzbHead& head) {
        // Needs no look at failure_: nothing in here calls Fail, and an XML error ends the loop by
        // itself.
        while (xml_.readNextStartElement()) {
            if (xml_.name() != u"meta") {
                xml_.skipCurrentElement();
                continue;
            }
            const bool password =
                xml_.attributes()
                    .value(QLatin1StringView("type"))
                    .compare(QLatin1StringView("password"), Qt::CaseInsensitive) == 0;
            // Read in any case: the text's end is the element's.
            const QString text = xml_.readElementText(QXmlStreamReader::IncludeChildElements);
            // A blank password leaves the field empty, so a later meta element can still fill it.
            if (password && head.Password.empty()) {
                head.Password = text.trimmed().toStdString();
            }
        }
    }

    void ReadFile(cNzbFile& file) {
        const QXmlStreamAttributes attributes = xml_.attributes();
        file.Poster = attributes.value(QLatin1StringView("poster")).toString().toStdString();
        file.Subject = attributes.value(QLatin1StringView("subject")).toString().toStdString();
        const QStringView dateText = attributes.value(QLatin1StringView("date"));
        bool ok = false;
        const qlonglong date = dateText.toLongLong(&ok);
        // The conversion fails both for text that is no number and for a number too large for 64
        // bits. The first only makes the date unknown: "soon", a missing date and "-5" all give 0.
        // The second, such as "99999999999999999999", is refused along with dates above the limit.
        if (LooksLikeInteger(dateText) && (!ok || date > kLatestNzbDate)) {
            Fail("the file's date is not a time before the year 10000");
            return;
        }
        file.Date = ok && date > 0 ? date : 0;
        while (!failure_ && xml_.readNextStartElement()) {
            if (xml_.name() == u"groups") {
                while (xml_.readNextStartElement()) {
                    if (xml_.name() == u"group") {
                        // A child element inside a group is an error to readElementText here, and
                        // so refuses the document.
                        const QString group = xml_.readElementText().trimmed();
                        if (!group.isEmpty()) {
                            file.Groups.push_back(group.toStdString());
                        }
                    } else {
                        xml_.skipCurrentElement();
                    }
                }
            } else if (xml_.name() == u"segments") {
                while (!failure_ && xml_.readNextStartElement()) {
                    if (xml_.name() == u"segment") {
                        ReadSegment(file);
                    } else {
                        xml_.skipCurrentElement();
                    }
                }
            } else {
                xml_.skipCurrentElement();
            }
        }
    }

    void ReadSegment(cNzbFile& file) {
        // Held in a local of its own because the text views below point into it, and read before
        // the element's text, which moves the stream past the start tag.
        const QXmlStreamAttributes attributes = xml_.attributes();
        bool numberOk = false;
        const qlonglong number =
            attributes.value(QLatin1StringView("number")).toLongLong(&numberOk);
        const QStringView bytesText = attributes.value(QLatin1StringView("bytes"));
        bool bytesOk = false;
        const qlonglong bytes = bytesText.toLongLong(&bytesOk);
        if (!numberOk || number < 1 || number > kMostNzbSegmentNumber) {
            Fail("a segment's number is not a whole number from 1 to " +
                 std::to_string(kMostNzbSegmentNumber));
            return;
        }
        // Same split as for the date: "2147483648" is refused, while "abc", "-1" or no byte count
        // at all passes and is stored as 0. The number above has no such fallback.
        if (LooksLikeInteger(bytesText) && (!bytesOk || bytes > kMostNzbSegmentBytes)) {
            Fail("segment " + std::to_string(number) + " has a byte count above " +
                 std::to_string(kMostNzbSegmentBytes));
            return;
        }
        const std::string text = xml_.readElementText().trimmed().toStdString();
        // Text cut short by an XML error is left for Parse to report; checking it as a message-id
        // would put the wrong reason first.
        if (xml_.hasError()) {
            return;
        }
        const std::optional<std::string> id = NormalizedMessageId(text);
        if (!id) {
            Fail("segment " + std::to_string(number) + " has no usable message-id");
            return;
        }
        cNzbSegment segment;
        segment.Number = static_cast<int32_t>(number);
        segment.Bytes = bytesOk && bytes > 0 ? bytes : 0;
        segment.MessageId = std::string(MessageIdWithoutBrackets(*id));
        file.Segments.push_back(std::move(segment));
    }

    QXmlStreamReader xml_;
    std::optional<std::string> failure_;
};

} // namespace

bool ParseNzb(std::string_view document, std::vector<cNzbFile>& files, cNzbHead& head,
              std::string& error) {
    return TNzbParser(document).Parse(files, head, error);
}

bool ParseNzb(std::string_view document, std::vector<cNzbFile>& files, std::string& error) {
    cNzbHead head;
    return ParseNzb(document, files, head, error);
}

bool ReadNzbFile(const std::string& path, std::vector<cNzbFile>& files, std::string& error,
                 size_t mostBytes) {
    cNzbHead head;
    return ReadNzbFile(path, files, head, error, mostBytes);
}

bool ReadNzbFile(const std::string& path, std::vector<cNzbFile>& files, cNzbHead& head,
                 std::string& error, size_t mostBytes) {
    // Cleared here too, since the returns before the parse would otherwise leave the caller's old
    // head in place.
    head = cNzbHead();
    QFile in(QString::fromStdString(path));
    if (!in.open(QIODevice::ReadOnly)) {
        error = "Unable to read " + path + ": " + in.errorString().toStdString();
        return false;
    }
    // The same bound as a compressed file's unpacked size: the document is
    // held whole, and parsed into several times its size.
    const auto tooLarge = [&] {
        error = path + ": the NZB file is larger than " + BoundText(mostBytes) + ".";
        return false;
    };
    // Turns down a file known to be too large before any of it is loaded.
    if (in.size() > static_cast<qint64>(mostBytes)) {
        return tooLarge();
    }
    // Asks for one byte more than allowed: getting it proves the file exceeds the bound, without
    // reading the rest.
    const QByteArray bytes = in.read(static_cast<qint64>(mostBytes) + 1);
    if (static_cast<size_t>(bytes.size()) > mostBytes) {
        return tooLarge(); // grew while read
    }
    std::string document(bytes.constData(), static_cast<size_t>(bytes.size()));
    // The content decides, not the extension, so a compressed file named ".nzb" is read as well.
    // The unpacked text is held to the same bound as the file itself.
    if (IsGzip(document)) {
        std::string unpacked;
        if (!Gunzip(document, unpacked, error, mostBytes)) {
            error = path + ": " + error;
            return false;
        }
        document = std::move(unpacked);
    }
    // Errors from the parse come back without the path, unlike those set above.
    return ParseNzb(document, files, head, error);
}
