#include "ui/BinaryFileName.h"

#include <QByteArrayView>
#include <QRegularExpression>

namespace {

// A word that ends in a dot and a short extension of letters and digits.
bool LooksLikeFileName(const QString& word) {
    static const QRegularExpression name(QStringLiteral("^[^/\\\\]+\\.[A-Za-z0-9]{1,5}$"));
    return name.match(word).hasMatch();
}

} // namespace

QString GuessedFileName(const QString& subject) {
    // A quoted name is the poster's own word for the file.
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    const QRegularExpressionMatch inQuotes = quoted.match(subject);
    if (inQuotes.hasMatch() && LooksLikeFileName(inQuotes.captured(1).trimmed())) {
        return inQuotes.captured(1).trimmed();
    }
    // Otherwise the last word that looks like a file name, part counters
    // ("(1/5)", "[01/12]") left out.
    static const QRegularExpression counter(
        QStringLiteral("[\\(\\[]\\s*\\d+\\s*/\\s*\\d+\\s*[\\)\\]]"));
    QString rest = subject;
    rest.replace(counter, QStringLiteral(" "));
    const QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (auto word = words.crbegin(); word != words.crend(); ++word) {
        if (LooksLikeFileName(*word)) {
            return *word;
        }
    }
    return {};
}

QString GuessedFileName(const cBinaryRow& row) {
    const QByteArrayView bytes(row.Caption.data(), static_cast<qsizetype>(row.Caption.size()));
    return GuessedFileName(bytes.isValidUtf8() ? QString::fromUtf8(bytes)
                                               : QString::fromLatin1(bytes));
}
