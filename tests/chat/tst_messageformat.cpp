// Display rules of a message: its time across day and year boundaries, the header's streaming
// state, the sender's name and letter, the bubble's blocks and file sizes.
#include "chat/messages/MessageFormat.h"

#include <QDateTime>
#include <QtTest>

using namespace lumova;
using namespace lumova::messageformat;

namespace {

// Converts a wall-clock reading in the given zone to epoch milliseconds, so rows can state times
// as local clock times.
qint64 at(const QTimeZone& zone, int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), zone).toMSecsSinceEpoch();
}

}  // namespace

class TestMessageFormat : public QObject {
    Q_OBJECT
private slots:
    void messageTime_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<qint64>("timestamp");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("expected");
        const QTimeZone shanghai("Asia/Shanghai");
        const QTimeZone utc = QTimeZone::utc();
        // Same day: only HH:mm, zero-padded.
        QTest::newRow("today, padded") << "Asia/Shanghai" << at(shanghai, 2026, 3, 7, 9, 5)
                                       << at(shanghai, 2026, 3, 7, 23, 59) << "09:05";
        // Two minutes across midnight is already a different day, so the date is added, with month
        // and day unpadded.
        QTest::newRow("just before midnight is yesterday")
            << "Asia/Shanghai" << at(shanghai, 2026, 3, 6, 23, 59) << at(shanghai, 2026, 3, 7, 0, 1)
            << "3月6日 23:59";
        QTest::newRow("same year, no leading zeros")
            << "Asia/Shanghai" << at(shanghai, 2026, 1, 2, 14, 30) << at(shanghai, 2026, 11, 20, 8, 0)
            << "1月2日 14:30";
        // Across a year boundary the year is added as well.
        QTest::newRow("new year's eve seen on new year's day")
            << "Asia/Shanghai" << at(shanghai, 2025, 12, 31, 22, 7) << at(shanghai, 2026, 1, 1, 0, 10)
            << "2025年12月31日 22:07";
        // The same instant is "today" in one zone and the day before in another.
        QTest::newRow("day taken in the local zone")
            << "UTC" << at(shanghai, 2026, 3, 7, 7, 0) << at(shanghai, 2026, 3, 7, 9, 0) << "3月6日 23:00";
        // A timestamp later than now on the same day still shows only the time.
        QTest::newRow("a time in the future today") << "UTC" << at(utc, 2026, 3, 7, 18, 0)
                                                    << at(utc, 2026, 3, 7, 9, 0) << "18:00";
    }
    void messageTime() {
        QFETCH(QString, zone);
        QFETCH(qint64, timestamp);
        QFETCH(qint64, now);
        // Both the timestamp and now are read in this zone, which decides what counts as today.
        QTEST(formatMessageTime(timestamp, now, QTimeZone(zone.toLatin1())), "expected");
    }

    void headerState_data() {
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<bool>("content");
        QTest::addColumn<bool>("events");
        QTest::addColumn<bool>("files");
        QTest::addColumn<bool>("attachments");
        QTest::addColumn<QString>("text");
        // Streaming with nothing received yet shows the thinking state.
        QTest::newRow("placeholder") << true << false << false << false << false << "思考中";
        // Any one of content, events, files or attachments is enough to switch to generating.
        QTest::newRow("first text") << true << true << false << false << false << "生成中";
        QTest::newRow("first tool event") << true << false << true << false << false << "生成中";
        QTest::newRow("a delivered file") << true << false << false << true << false << "生成中";
        QTest::newRow("attachments") << true << false << false << false << true << "生成中";
        // A finished message shows no state text, whatever it holds.
        QTest::newRow("finished") << false << true << true << false << false << "";
        QTest::newRow("finished empty") << false << false << false << false << false << "";
    }
    void headerState() {
        QFETCH(bool, streaming);
        QFETCH(bool, content);
        QFETCH(bool, events);
        QFETCH(bool, files);
        QFETCH(bool, attachments);
        QFETCH(QString, text);
        // streamPhase takes the five flags in column order.
        const StreamPhase phase = streamPhase(streaming, content, events, files, attachments);
        QCOMPARE(streamPhaseText(phase), text);
        // The "正在思考" bubble shows exactly while the header says "思考中".
        QCOMPARE(phase == StreamPhase::Thinking, text == QStringLiteral("思考中"));
    }

    void sender_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("letter");
        QTest::newRow("chinese") << "林小满" << "林小满" << "林";
        // The letter is the first character, upper-cased.
        QTest::newRow("latin lower case") << "ada" << "ada" << "A";
        // Blank and empty names both fall back to the same default for the name and the letter, so
        // whitespace counts as empty.
        QTest::newRow("blank") << "  " << "我" << "我";
        QTest::newRow("none") << "" << "我" << "我";
        // The emoji spans two UTF-16 units yet comes back whole as the letter, so the first
        // character is taken by code point.
        QTest::newRow("emoji first") << "😀 Sam" << "😀 Sam" << "😀";
    }
    void sender() {
        QFETCH(QString, name);
        QTEST(senderName(name), "shown");
        QTEST(avatarLetter(name), "letter");
    }

    void blocks() {
        // The order is fixed, attachments then text then files, comma-joined, with absent blocks
        // left out.
        QCOMPARE(blockKinds(true, true, true), QStringLiteral("attachments,text,files"));
        QCOMPARE(blockKinds(false, true, false), QStringLiteral("text"));
        QCOMPARE(blockKinds(true, false, true), QStringLiteral("attachments,files"));
        // When no block is present the result is a null string.
        QCOMPARE(blockKinds(false, false, false), QString());
    }

    void sizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Below 1024 bytes: a whole number of bytes with B.
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("below a KiB") << qint64(1023) << "1023 B";
        // KB with one decimal; 1048575 bytes is 1023.999 KB and prints as 1024.0 KB, because MB
        // starts only at exactly 1024 KiB.
        QTest::newRow("one KiB") << qint64(1024) << "1.0 KB";
        QTest::newRow("just below a MiB") << qint64(1024 * 1024 - 1) << "1024.0 KB";
        // MB with two decimals; MB is the largest unit, so 5 GiB prints as 5120.00 MB.
        QTest::newRow("one and a half MiB") << qint64(1536 * 1024) << "1.50 MB";
        QTest::newRow("5 GiB has no larger unit") << qint64(5) * 1024 * 1024 * 1024 << "5120.00 MB";
        // A negative size gives empty text.
        QTest::newRow("negative") << qint64(-1) << "";
    }
    void sizes() {
        QFETCH(qint64, bytes);
        QTEST(sizeText(bytes), "text");
    }

    void fileSizes_data() {
        QTest::addColumn<QVariantMap>("file");
        QTest::addColumn<qint64>("size");
        // The size comes from the Base64 length: 400 × 3 / 4 = 300 bytes.
        QTest::newRow("inline Base64") << QVariantMap{{"data", QString(400, u'A')}} << qint64(300);
        QTest::newRow("Base64 with padding rounds down")
            << QVariantMap{{"data", QStringLiteral("QUJDRA==")}} << qint64(6);
        // When data is a URL, the size field is used.
        QTest::newRow("a URL in data uses size") << QVariantMap{{"data", "https://x/y.pdf"}, {"size", 2048}}
                                                 << qint64(2048);
        // With neither inline data nor a size, -1 means unknown.
        QTest::newRow("nothing known") << QVariantMap{{"url", "https://x/y.pdf"}} << qint64(-1);
    }
    void fileSizes() {
        QFETCH(QVariantMap, file);
        QTEST(fileSize(file), "size");
    }
};

// These checks need no window, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestMessageFormat)
#include "tst_messageformat.moc"
