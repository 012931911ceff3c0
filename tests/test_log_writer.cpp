// The file writer: names, privacy, and never writing over an earlier file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/clock.h"
#include "platform/paths.h"
#include "relay/log_writer.h"
#include "support.h"

namespace {
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct FixedClock {
    explicit FixedClock(const QDateTime& t) { Clock::fix(t); }
    ~FixedClock() { Clock::fix(std::nullopt); }
};
}  // namespace

TEST(LogWriter, NameCarriesDateAndTimeWithoutLeadingZeros) {
    TempHome home;
    FixedClock clock(QDateTime(QDate(2006, 2, 3), QTime(9, 5, 7)));
    const QString path = escreveFicheiro(QStringLiteral("À escuta na porta 25...\r\nlinha"), QStringLiteral("Log"));
    EXPECT_EQ(path, Paths::documentsLogFolder() + QStringLiteral("/Log_200623_957.txt"));
    EXPECT_EQ(read(path), QByteArray("\xC0 escuta na porta 25...\r\nlinha"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ReadOwner);
}

TEST(LogWriter, RepeatedNameNeverOverwritesAnEarlierFile) {
    TempHome home;
    FixedClock clock(QDateTime(QDate(2024, 11, 1), QTime(10, 0, 0)));
    const QString first = escreveFicheiro(QByteArray("primeiro texto, mais longo"), QStringLiteral("Log"));
    const QString second = escreveFicheiro(QByteArray("segundo"), QStringLiteral("Log"));
    Clock::fix(QDateTime(QDate(2024, 1, 11), QTime(10, 0, 0)));  // same unpadded digits
    const QString third = escreveFicheiro(QByteArray("terceiro"), QStringLiteral("Log"));
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_NE(first, third);
    EXPECT_EQ(read(first), QByteArray("primeiro texto, mais longo"));
    EXPECT_EQ(read(second), QByteArray("segundo"));
    EXPECT_EQ(read(third), QByteArray("terceiro"));
}

TEST(LogWriter, BytesAreWrittenExactlyAndFullPathIsHonoured) {
    TempHome home;
    const QByteArray bytes("\x00\xff\r\n.\r\n", 6);
    const QString target = home.path() + QStringLiteral("/exportado.txt");
    EXPECT_EQ(escreveFicheiro(bytes, target, true), target);
    EXPECT_EQ(read(target), bytes);
}

TEST(LogWriter, UnwritableFolderLosesOnlyThatFile) {
    TempHome home;
    // A file where the folder should be: the folder cannot be made.
    QDir().mkpath(QFileInfo(Paths::documentsLogFolder()).path());
    QFile blocker(Paths::documentsLogFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(escreveFicheiro(QByteArray("x"), QStringLiteral("Log")), QString());
}
