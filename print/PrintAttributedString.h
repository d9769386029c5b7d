#pragma once
// Text with its own look: a row value of this type is shown unchanged instead of taking its column's
// font, colour and alignment, and page decorations (titles, page numbers) are made of it.

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QString>

class PrintAttributedString {
public:
    PrintAttributedString() = default;
    explicit PrintAttributedString(const QString &text) : m_text(text) {}
    PrintAttributedString(const QString &text, const QFont &font, const QColor &color = Qt::black,
                          Qt::Alignment alignment = Qt::AlignLeft)
        : m_text(text), m_font(font), m_color(color), m_alignment(alignment)
    {
    }

    // The look of text that was given no attributes.
    static QFont defaultFont() { return QFont(QStringLiteral("Helvetica"), 12); }

    QString text() const { return m_text; }
    QFont font() const { return m_font; }
    QColor color() const { return m_color; }
    Qt::Alignment alignment() const { return m_alignment; }
    void setText(const QString &text) { m_text = text; }
    void setFont(const QFont &font) { m_font = font; }
    void setColor(const QColor &color) { m_color = color; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

private:
    QString m_text;
    QFont m_font = defaultFont();
    QColor m_color = Qt::black;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

Q_DECLARE_METATYPE(PrintAttributedString)
