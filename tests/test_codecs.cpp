// Base64 and the message text collector, as pure functions.
#include <QList>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "envelope/base64.h"
#include "relay/data_collector.h"

// One input byte gives two characters and ==, two bytes give three and =, three bytes give four.
// 5000 bytes give (5000 + 2) / 3 * 4 = 6668 characters, all on one line.
TEST(Base64, PadsByTheRemainderAndKeepsOneLine) {
    EXPECT_EQ(Base64Encode(""), QByteArray());
    EXPECT_EQ(Base64Encode("a"), QByteArray("YQ=="));
    EXPECT_EQ(Base64Encode("ab"), QByteArray("YWI="));
    EXPECT_EQ(Base64Encode("abc"), QByteArray("YWJj"));
    EXPECT_EQ(Base64Encode("Username:"), QByteArray("VXNlcm5hbWU6"));
    EXPECT_EQ(Base64Encode("Password:"), QByteArray("UGFzc3dvcmQ6"));
    const QByteArray longInput(5000, 'z');
    const QByteArray encoded = Base64Encode(longInput);
    EXPECT_FALSE(encoded.contains('\n'));
    EXPECT_EQ(encoded.size(), (5000 + 2) / 3 * 4);
}

// Uses prefixes of all 256 byte values at every length from 0 to 255, so each byte and each
// remainder of the length divided by 3 is checked against Qt's own encoder.
TEST(Base64, MatchesTheStandardAlphabetForEveryByte) {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
    for (int len = 0; len < 256; ++len) EXPECT_EQ(Base64Encode(all.left(len)), all.left(len).toBase64()) << len;
}

namespace {
// Feeds the text in the given pieces; returns the collected text and what was left over.
std::pair<QByteArray, QByteArray> collect(const QList<QByteArray>& pieces) {
    // One Coletor carries its state across the pieces. consumed says how much of a piece the
    // collector used; the rest of that piece and every piece after the end go to rest. A text with
    // no end comes back as <not ended>.
    Coletor state;
    QByteArray out, rest;
    bool ended = false;
    for (const QByteArray& p : pieces) {
        if (ended) {
            rest += p;
            continue;
        }
        const Colheita c = coletar(state, p, out);
        ended = c.ended;
        rest += p.mid(c.consumed);
    }
    return {ended ? out : QByteArray("<not ended>"), rest};
}
}  // namespace

// Tries every first cut and every third second cut of a dot-stuffed text. The collected text must
// equal the input, with its stuffing and terminator kept.
TEST(Collector, WellFormedTextPassesUnchangedWhateverTheSplit) {
    const QByteArray text = "From: a\r\nSubject: b\r\n\r\n..stuffed\r\n...\r\nend\r\n.\r\n";
    for (int cut1 = 0; cut1 <= text.size(); ++cut1)
        for (int cut2 = cut1; cut2 <= text.size(); cut2 += 3)
            EXPECT_EQ(collect({text.left(cut1), text.mid(cut1, cut2 - cut1), text.mid(cut2)}).first, text)
                << cut1 << " " << cut2;
}

TEST(Collector, EndsAtTheFirstTerminatorAndLeavesTheRest) {
    // A terminator at the very start ends the text at once, a terminator split between its CR and
    // LF is still found, and a line starting with a dot followed by more text is no end.
    EXPECT_EQ(collect({".\r\nQUIT\r\n"}), std::make_pair(QByteArray(".\r\n"), QByteArray("QUIT\r\n")));
    EXPECT_EQ(collect({"a\r\n.\r", "\nRSET\r\n"}), std::make_pair(QByteArray("a\r\n.\r\n"), QByteArray("RSET\r\n")));
    EXPECT_EQ(collect({"a\r\n.", "x\r\n.\r\n"}).first, QByteArray("a\r\n.x\r\n.\r\n"));
}

// A lone dot between bare LF, bare CR or mixed breaks must not end the text. The output shows that
// dot line as a stuffed ".." line and holds exactly one terminator, the real one.
TEST(Collector, LooseLineBreaksNeverMakeAnEnd) {
    const QList<QByteArray> sneaky = {"a\n.\n", "a\n.\r\n", "a\r.\r", "a\r\n.\n", "a\r.\n", "\n.\r\n"};
    for (const QByteArray& s : sneaky) {
        const auto [out, rest] = collect({s + "b\r\n.\r\n"});
        EXPECT_TRUE(out.endsWith("b\r\n.\r\n")) << s.toHex().constData();
        EXPECT_TRUE(out.contains("\r\n..\r\n")) << s.toHex().constData();
        EXPECT_EQ(out.count("\r\n.\r\n"), 1) << s.toHex().constData();
    }
}

TEST(Collector, RandomTextHoldsNoBareBreakAndNoEarlyEnd) {
    // Seed 7 makes the 2000 random texts the same on every run. Each text is up to 39 bytes drawn
    // from CR, LF, dot and a.
    QRandomGenerator rng(7);
    const char alphabet[] = {'\r', '\n', '.', 'a'};
    for (int round = 0; round < 2000; ++round) {
        QByteArray text;
        const int len = static_cast<int>(rng.bounded(40));
        for (int i = 0; i < len; ++i) text.append(alphabet[rng.bounded(4)]);
        Coletor state;
        QByteArray out;
        const Colheita c = coletar(state, text, out);
        // When the text has ended, the last three bytes, the dot line's dot and CRLF, are dropped.
        // In what is left, every CR must precede an LF and every LF must follow a CR, and no
        // terminator may appear earlier or at the start.
        const QByteArray checked = c.ended ? out.chopped(3) : out;
        for (qsizetype i = 0; i < checked.size(); ++i) {
            const char before = i > 0 ? checked.at(i - 1) : '\0';
            const char after = i + 1 < checked.size() ? checked.at(i + 1) : '\0';
            ASSERT_TRUE(checked[i] != '\r' || after == '\n') << text.toHex().constData();
            ASSERT_TRUE(checked[i] != '\n' || before == '\r') << text.toHex().constData();
        }
        ASSERT_FALSE(checked.contains("\r\n.\r\n")) << text.toHex().constData();
        ASSERT_FALSE(checked.startsWith(".\r\n")) << text.toHex().constData();
    }
}
