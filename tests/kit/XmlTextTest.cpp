// Text for the XML files we write: what XML 1.0 cannot hold is dropped, and what comes out always parses.

#include "kit/XmlText.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

TEST(XmlText, KeepsOnlyWhatXml10CanHold)
{
    const QChar high(0xD83D), low(0xDE00);
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("Müller GmbH"), QStringLiteral("Müller GmbH")},
        {QStringLiteral("A") + QChar(0x01) + QStringLiteral("B") + QChar(0x1F), QStringLiteral("AB")},
        {QStringLiteral("tab\there\nline\rreturn"), QStringLiteral("tab\there\nline\rreturn")},
        {QString(QChar(0x00)) + QChar(0x0B) + QChar(0x0C), QString()},
        {QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("y"), QStringLiteral("xy")},
        {QStringLiteral("smile ") + high + low, QStringLiteral("smile ") + high + low},
        {QStringLiteral("lone ") + high + QStringLiteral("x") + low, QStringLiteral("lone x")},
        {QStringLiteral("end") + high, QStringLiteral("end")},
    };
    for (const auto &c : cases) {
        const QString out = qv::xmlText(c.in);
        EXPECT_EQ(out, c.out) << c.in.toStdString();
        // What comes out always parses as element text.
        QXmlStreamReader reader(QStringLiteral("<a>%1</a>").arg(out.toHtmlEscaped()));
        while (!reader.atEnd())
            reader.readNext();
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    }
}
