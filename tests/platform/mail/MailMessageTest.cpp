// MailMessage: messages made by Python's email package and an Apple Mail .emlx file.

#include "platform/mail/MailMessage.h"
#include "tests/support/TestFiles.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One attachment a message must give: exact file name and content type, and the bytes its content
// must end with. Every case's attachment is a PDF, so every content must also start with
// "%PDF-1.4".
struct ExpectedAttachment {
    QString fileName;
    QString contentType;
    QByteArray contentEnd;
};

// One message file and what reading it must give. An empty plainContains or htmlContains means
// that body must be empty, since QString::contains of an empty string is always true.
struct Case {
    const char *name;
    QString file;
    QString messageId;
    QString subject;
    QString plainContains;
    QString htmlContains;
    QList<ExpectedAttachment> attachments;
};

} // namespace

TEST(MailMessageTest, ReadsWhatTheMailImportNeeds)
{
    QTemporaryDir dir;
    // Starts at -1, so the assertion fails unless the script run reports 0. The script writes the
    // .eml files of the first five cases into the temporary directory.
    int exitCode = -1;
    const QString script = testsupport::sourcePath(QStringLiteral("tests/platform/mail/make_messages.py"));
    testsupport::runCommand(QStringLiteral("python3"), {script, dir.path()}, &exitCode);
    ASSERT_EQ(exitCode, 0);

    // The identifier expected of all but the latin-1 message, without angle brackets, as
    // messageId() gives it ("<x@y>" is read as "x@y" below).
    const QString id = QStringLiteral("abc.123@example.com");
    const QByteArray pdfEnd = "%%EOF\n";
    const QList<Case> cases = {
        {"pdf attachment with encoded subject",
         dir.filePath(QStringLiteral("pdf-attachment.eml")),
         id,
         QStringLiteral("Ihre Rechnung Nr. 42 – Grüße"),
         QStringLiteral("Anbei die Rechnung."),
         {},
         {{QStringLiteral("Rechnung 42.pdf"), QStringLiteral("application/pdf"), pdfEnd}}},
        {"inline octet-stream named in capitals",
         dir.filePath(QStringLiteral("inline-octet-stream.eml")),
         id,
         {},
         {},
         QStringLiteral("see part"),
         {{QStringLiteral("Erste.PDF"), QStringLiteral("application/octet-stream"), pdfEnd}}},
        {"two pdfs in order",
         dir.filePath(QStringLiteral("two-pdfs.eml")),
         id,
         QStringLiteral("Zwei Belege"),
         QStringLiteral("Zwei Dateien."),
         {},
         {{QStringLiteral("first.pdf"), QStringLiteral("application/pdf"), "first"},
          {QStringLiteral("second.pdf"), QStringLiteral("application/pdf"), "second"}}},
        {"plain latin-1 without identifier",
         dir.filePath(QStringLiteral("plain-latin1.eml")),
         {},
         QStringLiteral("Quittung"),
         QStringLiteral("Straße 5\nSumme"),
         {},
         {}},
        {"html only behind a From line",
         dir.filePath(QStringLiteral("html-only.eml")),
         id,
         QStringLiteral("HTML only"),
         {},
         QStringLiteral("<b>Total</b> 9.99"),
         {}},
        {"apple mail emlx",
         testsupport::fixturePath(QStringLiteral("mail/apple-mail-message.emlx")),
         QStringLiteral("emlx-4711@example.com"),
         QStringLiteral("Beleg aus Mail übernommen"),
         QStringLiteral("Beleg anbei."),
         {},
         {{QStringLiteral("beleg.pdf"), QStringLiteral("application/pdf"), "%PDF-1.4\n%%EOF\n"}}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVError error;
        const std::optional<MailMessage> message = MailMessage::fromFile(c.file, &error);
        // An ASSERT here ends the whole test at the first message that fails to read, printing the
        // error that fromFile filled in.
        ASSERT_TRUE(message) << error.toString().toStdString();
        EXPECT_EQ(message->messageId(), c.messageId);
        EXPECT_EQ(message->subject(), c.subject);
        EXPECT_TRUE(message->plainBody().contains(c.plainContains)) << message->plainBody().toStdString();
        // The contains check above passes for any empty expectation. This line is what holds an
        // empty expectation to an empty body and a non-empty one to a body with text. The same
        // pair follows for the HTML body.
        EXPECT_EQ(message->plainBody().isEmpty(), c.plainContains.isEmpty());
        EXPECT_TRUE(message->htmlBody().contains(c.htmlContains)) << message->htmlBody().toStdString();
        EXPECT_EQ(message->htmlBody().isEmpty(), c.htmlContains.isEmpty());
        // Asserted, not expected: the loop indexes both lists by i, which stays in range only when
        // the sizes match.
        ASSERT_EQ(message->attachments().size(), c.attachments.size());
        for (qsizetype i = 0; i < c.attachments.size(); ++i) {
            const MailAttachment &attachment = message->attachments().at(i);
            EXPECT_EQ(attachment.fileName(), c.attachments[i].fileName);
            EXPECT_EQ(attachment.contentType(), c.attachments[i].contentType);
            const QByteArray content = attachment.content();
            EXPECT_TRUE(content.startsWith("%PDF-1.4")) << content.toStdString();
            EXPECT_TRUE(content.endsWith(c.attachments[i].contentEnd)) << content.toStdString();
        }
    }
}

TEST(MailMessageTest, KeepsTheSendersDateAndZone)
{
    const std::optional<MailMessage> message =
        MailMessage::fromFile(testsupport::fixturePath(QStringLiteral("mail/apple-mail-message.emlx")));
    ASSERT_TRUE(message);
    // The sender's zone is kept. An offset of 3600 s is UTC+1, so the 08:05 UTC instant below was
    // written as 09:05 local time.
    EXPECT_EQ(message->date().offsetFromUtc(), 3600);
    EXPECT_EQ(message->date().toUTC(), QDateTime(QDate(2024, 1, 15), QTime(8, 5), Qt::UTC));

    // A message with no Date header still reads: its date is an invalid QDateTime, its Message-ID
    // loses the angle brackets and its body keeps the trailing LF. Header lines here end in a bare
    // LF.
    const std::optional<MailMessage> undated = MailMessage::fromBytes("Subject: no date\nMessage-ID: <x@y>\n\nbody\n");
    ASSERT_TRUE(undated);
    EXPECT_FALSE(undated->date().isValid());
    EXPECT_EQ(undated->messageId(), QStringLiteral("x@y"));
    EXPECT_EQ(undated->plainBody(), QStringLiteral("body\n"));
}

TEST(MailMessageTest, TextDecodedAsLatin1ParsesLikeItsBytes)
{
    // The subject is an RFC 2047 encoded word in ISO-8859-1. The literal is split after \xDF
    // because the escape would otherwise swallow the following 'e', which is a hex digit.
    const QByteArray bytes = "Subject: =?iso-8859-1?q?Gr=FC=DFe?=\nContent-Type: text/plain; charset=iso-8859-1\n"
                             "\nStra\xDF"
                             "e\n";
    // QString::fromLatin1 maps each byte to the character of the same code, so the text holds the
    // bytes one for one. fromText must then give what reading those bytes gives.
    const std::optional<MailMessage> message = MailMessage::fromText(QString::fromLatin1(bytes));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->subject(), QStringLiteral("Grüße"));
    EXPECT_EQ(message->plainBody(), QStringLiteral("Straße\n"));
}

TEST(MailMessageTest, EightBitBodiesWithoutCharsetKeepTheirLetters)
{
    struct Body {
        const char *name;
        QByteArray header;
        QByteArray body;
        QString plain;
        QByteArray charset = {};
    };
    // The cases expect valid UTF-8 to be read as UTF-8 and other 8-bit bytes as windows-1252,
    // where 0x80 is the euro sign. A us-ascii label on 8-bit bytes, or no Content-Type at all,
    // gives the same letters.
    const QList<Body> cases = {
        {"valid utf-8", "Content-Transfer-Encoding: 8bit\n",
         "Gr\xC3\xBC\xC3\x9F"
         "e\n",
         QStringLiteral("Grüße\n")},
        {"windows-1252", "Content-Transfer-Encoding: 8bit\n",
         "Gr\xFC\xDF"
         "e \x80 5\n",
         QStringLiteral("Grüße € 5\n")},
        {"quoted-printable windows-1252", "Content-Transfer-Encoding: quoted-printable\n", "Gr=FC=DFe\n",
         QStringLiteral("Grüße\n")},
        {"us-ascii with 8-bit bytes", "Content-Transfer-Encoding: 8bit\n",
         "Gr\xFC\xDF"
         "e\n",
         QStringLiteral("Grüße\n"), "us-ascii"},
        {"no content type at all", "",
         "Gr\xFC\xDF"
         "e\n",
         QStringLiteral("Grüße\n")},
    };
    for (const Body &c : cases) {
        SCOPED_TRACE(c.name);
        // For the us-ascii case this builds "Content-Type: text/plain; charset=us-ascii" and a
        // line end. An empty header builds nothing, so that message has no Content-Type.
        const QByteArray type = c.header.isEmpty() ? QByteArray()
                                                   : "Content-Type: text/plain" +
                                                         (c.charset.isEmpty() ? "" : "; charset=" + c.charset) + "\n";
        const std::optional<MailMessage> message =
            MailMessage::fromBytes("Subject: x\nMIME-Version: 1.0\n" + type + c.header + "\n" + c.body);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->plainBody(), c.plain);
    }
}

// A plain body is kept up to its limit of UTF-8 bytes, never half a character, and its length counts the whole body
// with each line end one character, as the kept text has it: a 60 MB body was copied and converted whole.
TEST(MailMessageTest, APlainBodyIsKeptUpToItsLimitAndCountedWhole)
{
    const MailMessage::Limits saved = MailMessage::limits();
    // The limits are set through static calls. The guard puts the saved ones back when the test
    // returns, also after a failed ASSERT, so later tests see them unchanged.
    const auto restore = qScopeGuard([&saved] { MailMessage::setLimits(saved); });
    // Only the fifth field changes, to 11; the cases treat it as the plain body's limit in UTF-8
    // bytes.
    MailMessage::setLimits({saved.messageBytes, saved.headerLineBytes, saved.headerBytes, saved.parts, 11});
    struct Body {
        const char *name;
        QByteArray header;
        QByteArray body;
        QString plain;
        qsizetype length;
    };
    // At 11: "Grüße" plus CRLF becomes "Grüße\n", 8 bytes, kept whole, length 6. For three lines,
    // the first line plus "Gr" is 10 bytes and the ü would make 12, so the text stops there. The
    // length is 3 × 6, plus 2 UTF-16 units for the four-byte character and 1 for its LF: 21. The
    // quoted-printable body loses its soft breaks and is exactly 11 bytes, all kept.
    const QList<Body> cases = {
        {"within the limit", "Content-Type: text/plain; charset=utf-8\n",
         "Gr\xC3\xBC\xC3\x9F"
         "e\r\n",
         QStringLiteral("Grüße\n"), 6},
        {"cut in a character", "Content-Type: text/plain; charset=utf-8\n",
         QByteArray("Gr\xC3\xBC\xC3\x9F"
                    "e\r\n")
                 .repeated(3) +
             "\xF0\x9F\x98\x80\n",
         QStringLiteral("Grüße\nGr"), 21},
        {"quoted-printable with soft line breaks",
         "Content-Type: text/plain; charset=utf-8\n"
         "Content-Transfer-Encoding: quoted-printable\n",
         "Gr=C3=BC=\r\n=C3=9F=\r\ne=\r\n" + QByteArray("=\r\n").repeated(50) + "\r\nab\r\n",
         QStringLiteral("Grüße\nab\n"), 9},
        {"windows-1252 beyond the limit", "Content-Type: text/plain\nContent-Transfer-Encoding: 8bit\n",
         QByteArray("Gr\xFC\xDF"
                    "e\r\n")
             .repeated(3),
         QStringLiteral("Grüße\nGrüße"), 18},
    };
    for (const Body &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MailMessage> message =
            MailMessage::fromBytes("Subject: x\nMIME-Version: 1.0\n" + c.header + "\n" + c.body);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->plainBody(), c.plain);
        // In the windows-1252 case 11 characters are kept, "Grüße\nGrüße", while the length counts
        // all three lines: 3 × 6 = 18.
        EXPECT_EQ(message->plainBodyLength(), c.length);
    }
}

TEST(MailMessageTest, RejectsBrokenInputWithAnError)
{
    struct Broken {
        const char *name;
        QByteArray emlx;
    };
    // An .emlx file starts with a line giving the byte count of the message that follows. Each
    // broken case must give no bytes and a valid error.
    const QList<Broken> emlxCases = {
        {"count beyond the end", "500\nSubject: short\n\nbody\n"},
        {"no count line", "Subject: x\n\nbody\n"},
        {"negative count", "-3\nSubject: x\n\n"},
        {"empty file", ""},
    };
    for (const Broken &c : emlxCases) {
        SCOPED_TRACE(c.name);
        QVError error;
        EXPECT_FALSE(MailMessage::emlxMessageBytes(c.emlx, &error));
        EXPECT_TRUE(error.isValid());
    }
    // A count of 5 takes exactly the five bytes after the count line and leaves the trailing
    // "<plist/>" out.
    const std::optional<QByteArray> exact = MailMessage::emlxMessageBytes("5\nabcde<plist/>");
    ASSERT_TRUE(exact);
    EXPECT_EQ(*exact, QByteArray("abcde"));

    QVError error;
    EXPECT_FALSE(MailMessage::fromFile(QStringLiteral("/nonexistent/message.eml"), &error));
    EXPECT_TRUE(error.isValid());
}

// A message 5,000 parts deep was reported as an internal error: it is refused as nested too deeply, while one at the
// limit reads.
TEST(MailMessageTest, AMessageNestedTooDeeplyIsRefusedWithThatReason)
{
    // Builds depth nested multipart/mixed levels, b0 outermost, then closes them innermost first.
    // For depth 2 the closing lines are "--b1--" then "--b0--".
    const auto nested = [](int depth) {
        QByteArray text("From: a@example.org\r\nSubject: deep\r\nMIME-Version: 1.0\r\n");
        for (int i = 0; i < depth; ++i)
            text += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\r\n\r\n--b" +
                    QByteArray::number(i) + "\r\n";
        text += "Content-Type: text/plain\r\n\r\nInnermost\r\n";
        for (int i = depth - 1; i >= 0; --i)
            text += "--b" + QByteArray::number(i) + "--\r\n";
        return text;
    };
    QVError error;
    EXPECT_FALSE(MailMessage::fromBytes(nested(5000), &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("nested more than")))
        << error.toString().toStdString();
    // Exactly kMaxNesting levels still read, so the limit itself is allowed. trimmed() drops the
    // CRLF after the innermost text.
    const auto shallow = MailMessage::fromBytes(nested(MailMessage::kMaxNesting));
    ASSERT_TRUE(shallow);
    EXPECT_EQ(shallow->plainBody().trimmed(), QStringLiteral("Innermost"));
}

// A 60 MB subject line or two million header lines took the parser a minute and gigabytes: a message beyond a limit
// is refused before it is parsed, with the limit named, and a long line of the body is no header line.
TEST(MailMessageTest, AMessageBeyondItsSizeLimitsIsRefusedNamingTheLimit)
{
    const MailMessage::Limits saved = MailMessage::limits();
    // 1 MiB for the message, 1024 bytes for one header line, 2048 bytes for the whole header.
    MailMessage::setLimits({1024 * 1024, 1024, 2048});
    const auto restore = qScopeGuard([&saved] { MailMessage::setLimits(saved); });

    const QByteArray head("From: a@example.org\r\nMIME-Version: 1.0\r\n");
    QByteArray manyLines;
    // 200 lines of 17 to 19 bytes, 3,690 bytes in all: each line stays under 1024 while the header
    // exceeds 2048.
    for (int i = 0; i < 200; ++i)
        manyLines += "X-Line-" + QByteArray::number(i) + ": value\r\n";
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *refusal; // null: read
    };
    // The last subject line is 9 + 1015 = 1024 bytes before its CRLF and reads. Its 3000-byte body
    // line is not held to the line limit. The message of 1,572,864 body bytes plus header is named
    // as 2 MB.
    const QList<Case> cases = {
        {"a subject line over the line limit", head + "Subject: " + QByteArray(1100, 'x') + "\r\n\r\nbody\r\n",
         "The mail message has a header line longer than 1 kB, the longest that is read."},
        {"a line with no end over the limit", "Subject: " + QByteArray(1100, 'x'),
         "The mail message has a header line longer than 1 kB, the longest that is read."},
        {"a header over its limit", head + manyLines + "\r\nbody\r\n",
         "The mail message has a header longer than 2 kB, the longest that is read."},
        {"a message over its limit", head + "Subject: big\r\n\r\n" + QByteArray(1536 * 1024, 'b'),
         "The mail message has 2 MB; messages of at most 1 MB are read."},
        {"a subject line at the limit and a long body line",
         head + "Subject: " + QByteArray(1024 - 9, 's') + "\r\n\r\n" + QByteArray(3000, 'b'), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVError error;
        const auto message = MailMessage::fromBytes(c.bytes, &error);
        if (!c.refusal) {
            ASSERT_TRUE(message) << error.toString().toStdString();
            EXPECT_EQ(message->subject().size(), 1024 - 9);
            continue;
        }
        EXPECT_FALSE(message);
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(c.refusal));
    }

    // A file larger than the message's limit is not read whole.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.eml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(head + "Subject: big\r\n\r\n" + QByteArray(1536 * 1024, 'b'));
    file.close();
    QVError error;
    EXPECT_FALSE(MailMessage::fromFile(path, &error));
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("The mail message has 2 MB; messages of at most 1 MB are read."));
}

// Six million empty parts, 42 MB, took the parser 8 GB: a message is read up to its part beyond the limit of parts,
// and says so; the boundaries are found however the header names them, also after a preamble of more lines of "--"
// than the reader remembers.
TEST(MailMessageTest, PartsBeyondTheLimitAreNotReadAndNamed)
{
    const MailMessage::Limits saved = MailMessage::limits();
    const auto restore = qScopeGuard([&saved] { MailMessage::setLimits(saved); });
    // A limit of 3 parts. The other limits stay as saved, and the guard restores all of them.
    MailMessage::setLimits({saved.messageBytes, saved.headerLineBytes, saved.headerBytes, 3});
    // The Content-Type names the boundary through boundaryParameter, while the delimiter lines use
    // boundary, so the two spellings must agree. The attachments are a1.pdf, a2.pdf and so on, and
    // any preamble comes before the first delimiter.
    const auto message = [](const QByteArray &boundaryParameter, const QByteArray &boundary, int parts,
                            const QByteArray &preamble = {}) {
        QByteArray text =
            "From: a@example.org\r\nSubject: parts\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; " +
            boundaryParameter + "\r\n\r\n" + preamble;
        for (int i = 1; i <= parts; ++i)
            text += "--" + boundary +
                    "\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=a" +
                    QByteArray::number(i) + ".pdf\r\n\r\n%PDF-1.4\r\n";
        return text + "--" + boundary + "--\r\n";
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        int attachments;
        bool limitReached;
    };
    QByteArray dashLines;
    // 100,000 preamble lines that start with "--" but match no boundary.
    for (int line = 0; line < 100000; ++line)
        dashLines += "--" + QByteArray::number(line) + "\r\n";
    // RFC 2231 continuations: boundary*0 and boundary*1 join to "bx", the boundary the delimiter
    // lines use. The charset-and-percent-escape form below names the same "bx".
    const QByteArray pieces = "boundary*0=\"b\"; boundary*1=\"x\"";
    const QList<Case> cases = {
        {"parts at the limit", message("boundary=\"b\"", "b", 3), 3, false},
        {"parts beyond the limit", message("boundary=\"b\"", "b", 6), 3, true},
        {"a boundary written in RFC 2231's pieces", message(pieces, "bx", 6), 3, true},
        {"pieces after 100,000 other lines of \"--\"", message(pieces, "bx", 20, dashLines), 3, true},
        {"an encoded boundary after them", message("boundary*=us-ascii''b%78", "bx", 20, dashLines), 3, true},
        // A field too long to be read whole: its boundary is known by its lines alone.
        {"pieces at the end of a 70 kB field after them",
         message("x-pad=\"" + QByteArray(70000, 'p') + "\"; " + pieces, "bx", 20, dashLines), 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVError error;
        const auto read = MailMessage::fromBytes(c.bytes, &error);
        ASSERT_TRUE(read) << error.toString().toStdString();
        EXPECT_EQ(read->attachments().size(), c.attachments);
        EXPECT_EQ(read->limitReached(),
                  c.limitReached ? QStringLiteral("The mail message has more than 3 parts: those after the first 3 "
                                                  "were not read.")
                                 : QString());
    }
}
