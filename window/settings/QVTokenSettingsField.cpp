/*
 * Edits a template as rich text in which each token is one object replacement character whose char
 * format carries the token; TokenRenderer draws it as a rounded bubble. objectValue walks the
 * document back into a list of strings and token variants. setObjectValue rebuilds the document
 * under m_updating, so the rebuild is not taken for a user edit. When the field is bound to a
 * library setting, it reads the setting through the template transformer, writes each user edit
 * back and synchronizes. Copy, paste and dragging a token use an archived-template mime type, with
 * plain text alongside.
 */
#include "window/settings/QVTokenSettingsField.h"

#include "window/settings/QVTemplateTokenTransformer.h"

#include "model/QVLibrarySettings.h"

#include "values/QVValueTransformer.h"

#include "kit/Log.h"

#include "gui/widgets/WidgetPalette.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextObjectInterface>

namespace {

// The object type and the property key tie a char format to TokenRenderer and to its token;
// tokenFormat and tokenOfFormat must use the same pair.
const int kTokenObjectType = QTextFormat::UserObject + 24;
const int kTokenProperty = QTextFormat::UserProperty + 1;
const qreal kPadding = 6;
const qreal kArrowWidth = 10;

QVTokenRef tokenOfFormat(const QTextFormat &format)
{
    // Any other format, including that of plain text, yields a null token.
    if (format.objectType() != kTokenObjectType)
        return {};
    return format.property(kTokenProperty).value<QVTokenRef>();
}

// Draws tokens as rounded bubbles with their display string, and a small arrow when they have a menu.
class TokenRenderer : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit TokenRenderer(QVTokenSettingsField *field) : QObject(field), m_field(field) {}

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const QVTokenRef token = tokenOfFormat(format);
        const QFontMetricsF metrics(m_field->font());
        // A format without a token still takes a line's height, with zero width.
        if (!token)
            return {0, metrics.height()};
        const QVariant element = QVToken::toVariant(token);
        // Example: a 50 px title gives 50 + 12 = 62 px, 72 with a menu arrow, then 74 after the 2
        // px below.
        qreal width = metrics.horizontalAdvance(m_field->displayStringForRepresentedObject(element)) + 2 * kPadding;
        if (m_field->hasMenuForRepresentedObject(element))
            width += kArrowWidth;
        // The extra 2 px each way make room for the 1 px inset that drawObject takes on every
        // side.
        return {width + 2, metrics.height() + 2};
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override
    {
        const QVTokenRef token = tokenOfFormat(format);
        if (!token)
            return;
        const QVariant element = QVToken::toVariant(token);
        const QPalette palette = m_field->palette();
        const QRectF bubble = rect.adjusted(1, 1, -1, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A dark scheme's selection colour is deep: the bubble takes a lighter outline there, or its edge is lost
        // in the field.
        const bool dark = qv::isDarkPalette(palette);
        QColor fill = palette.color(QPalette::Highlight);
        fill.setAlphaF(dark ? 0.3 : 0.18);
        QColor line = dark ? palette.color(QPalette::Highlight).lighter(160) : palette.color(QPalette::Highlight);
        line.setAlphaF(dark ? 0.9 : 0.55);
        painter->setPen(QPen(line, 1));
        painter->setBrush(fill);
        // A corner radius of half the height makes both ends fully round.
        painter->drawRoundedRect(bubble, bubble.height() / 2, bubble.height() / 2);
        painter->setPen(palette.color(QPalette::Text));
        painter->setFont(m_field->font());
        QRectF textRect = bubble.adjusted(kPadding, 0, -kPadding, 0);
        if (m_field->hasMenuForRepresentedObject(element)) {
            textRect.setRight(textRect.right() - kArrowWidth);
            // The arrow is a small downward triangle whose tip is 3 px inside the right padding
            // and 2 px below the centre.
            const QPointF tip(bubble.right() - kPadding - 3, bubble.center().y() + 2);
            QPainterPath arrow;
            arrow.moveTo(tip + QPointF(-3, -4));
            arrow.lineTo(tip + QPointF(3, -4));
            arrow.lineTo(tip);
            arrow.closeSubpath();
            painter->fillPath(arrow, palette.color(QPalette::Text));
        }
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                          m_field->displayStringForRepresentedObject(element));
        painter->restore();
    }

private:
    QVTokenSettingsField *m_field;
};

QTextCharFormat tokenFormat(const QVTokenRef &token)
{
    QTextCharFormat format;
    format.setObjectType(kTokenObjectType);
    format.setProperty(kTokenProperty, QVariant::fromValue(token));
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    return format;
}

} // namespace

QVTokenSettingsField::QVTokenSettingsField(QWidget *parent) : QTextEdit(parent)
{
    // Pasted HTML never becomes rich text; the tokens' own mime type is handled in
    // insertFromMimeData.
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // There are no scroll bars; the field grows instead, through sizeHint and the fixed vertical
    // policy.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As tall as the content: the height follows the size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(3);
    // The renderer is a child of this field and draws every character carrying the token object
    // type.
    document()->documentLayout()->registerHandler(kTokenObjectType, new TokenRenderer(this));
    connect(this, &QTextEdit::textChanged, this, [this] {
        updateGeometry();
        // Every change resizes the field, but only changes made outside a programmatic update
        // count as user edits and reach the setting.
        if (!m_updating)
            userChanged();
    });
    // Typed text never takes a token's format from the token before it.
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat &format) {
        if (format.objectType() == kTokenObjectType)
            setCurrentCharFormat(QTextCharFormat());
    });
}

QVTokenSettingsField::~QVTokenSettingsField()
{
    // Stops settings signals from calling into the field while it is destroyed.
    disconnect(m_settingsConnection);
}

QVariant QVTokenSettingsField::representedObject() const
{
    return m_representedObject;
}

void QVTokenSettingsField::setRepresentedObject(const QVariant &object)
{
    m_representedObject = object;
}

QVariantList QVTokenSettingsField::elementsInRange(int from, int to) const
{
    QVariantList elements;
    QString text;
    QTextCursor cursor(document());
    // Example: "ab", a token, then "c" give ["ab", token, "c"]; paragraph and line separators
    // become "\n" inside the text runs.
    for (int position = from; position < to; ++position) {
        const QChar c = document()->characterAt(position);
        if (c == QChar::ObjectReplacementCharacter) {
            // A character's format is read from a cursor placed just after it, hence position + 1.
            cursor.setPosition(position + 1);
            if (const QVTokenRef token = tokenOfFormat(cursor.charFormat())) {
                // std::exchange appends the pending text and empties it in one step, so the texts
                // on either side of a token stay separate.
                if (!text.isEmpty())
                    elements.append(std::exchange(text, QString()));
                elements.append(QVToken::toVariant(token));
            }
        } else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            text += QLatin1Char('\n');
        } else if (!c.isNull()) {
            // Null characters are dropped.
            text += c;
        }
    }
    if (!text.isEmpty())
        elements.append(text);
    return elements;
}

QVariantList QVTokenSettingsField::objectValue() const
{
    // The document ends with one paragraph separator of its own, which is no content.
    return elementsInRange(0, document()->characterCount() - 1);
}

void QVTokenSettingsField::insertElements(QTextCursor &cursor, const QVariantList &elements)
{
    for (const QVariant &element : elements) {
        if (const QVTokenRef token = QVToken::fromVariant(element))
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), tokenFormat(token));
        else
            cursor.insertText(element.toString(), QTextCharFormat());
    }
    // The cursor is left with a plain format, so text typed after the last token is not a token.
    cursor.setCharFormat(QTextCharFormat());
}

void QVTokenSettingsField::setObjectValue(const QVariantList &elements)
{
    // The flag is saved and restored rather than cleared, so a call nested inside userChanged or
    // settingChanged stays guarded.
    const bool wasUpdating = std::exchange(m_updating, true);
    clear();
    QTextCursor cursor(document());
    insertElements(cursor, elements);
    setCurrentCharFormat(QTextCharFormat());
    m_updating = wasUpdating;
    updateGeometry();
}

QString QVTokenSettingsField::displayStringForRepresentedObject(const QVariant &element) const
{
    if (const QVTokenRef token = QVToken::fromVariant(element))
        return token->displayString();
    // Values that are neither tokens nor strings show nothing.
    return element.metaType() == QMetaType::fromType<QString>() ? element.toString() : QString();
}

bool QVTokenSettingsField::hasMenuForRepresentedObject(const QVariant &element) const
{
    const QVTokenRef token = QVToken::fromVariant(element);
    return token && token->hasMenu();
}

QMenu *QVTokenSettingsField::menuForRepresentedObject(const QVariant &element, QWidget *parent)
{
    const QVTokenRef token = QVToken::fromVariant(element);
    if (!token || !hasMenuForRepresentedObject(element))
        return nullptr;
    const QVariantList options = token->options();
    // A token with fewer than two options gets no menu, even when hasMenu reports one.
    if (options.size() < 2)
        return nullptr;
    auto *menu = new QMenu(parent);
    for (const QVariant &option : options) {
        const QVariantMap entry = option.toMap();
        const QString id = entry.value(QStringLiteral("id")).toString();
        QAction *item = menu->addAction(entry.value(QStringLiteral("title")).toString());
        item->setData(id);
        item->setCheckable(true);
        // A null current option leaves every entry unchecked.
        item->setChecked(!token->option().isNull() && id == token->option());
        // Each entry sets its own id on this token when chosen.
        connect(item, &QAction::triggered, this, [this, token, id] { chooseOption(token, id); });
    }
    return menu;
}

void QVTokenSettingsField::chooseOption(const QVTokenRef &token, const QString &option)
{
    if (!token)
        return;
    token->setOption(option);
    // The same elements again, so the token is laid out with its new title.
    setObjectValue(objectValue());
    // The rebuild ran under m_updating, so the edit is reported here explicitly.
    userChanged();
}

QVTokenRef QVTokenSettingsField::tokenAt(const QPoint &viewportPoint) const
{
    // Adding the scroll offsets turns the viewport point into document coordinates for hitTest.
    const QPointF documentPoint = viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int position = document()->documentLayout()->hitTest(documentPoint, Qt::FuzzyHit);
    // The hit lands before or after the token, depending on the half of its box.
    for (int candidate : {position, position - 1}) {
        // A position of -1 from a missed hit and any non-token character are skipped.
        if (candidate < 0 || document()->characterAt(candidate) != QChar::ObjectReplacementCharacter)
            continue;
        QTextCursor cursor(document());
        cursor.setPosition(candidate);
        const int left = cursorRect(cursor).left();
        cursor.setPosition(candidate + 1);
        const QRect after = cursorRect(cursor);
        // The point must lie between the token's left and right caret positions, with 1 px of
        // slack on each side, and within its line. The format read after candidate + 1 is the
        // token's own.
        if (viewportPoint.x() >= left - 1 && viewportPoint.x() <= after.left() + 1 &&
            viewportPoint.y() >= after.top() && viewportPoint.y() <= after.bottom())
            return tokenOfFormat(cursor.charFormat());
    }
    return {};
}

QMimeData *QVTokenSettingsField::mimeDataForElements(const QVariantList &elements)
{
    auto *data = new QMimeData;
    QVError error;
    const QByteArray archive = QVToken::archivedTemplate(elements, &error);
    // An empty archive means the archiving failed; the mime data then carries only the plain text.
    if (archive.isEmpty())
        QVLogError(QStringLiteral("hxDataSerialize: %1").arg(error.localizedDescription()));
    else
        data->setData(kTokenMimeType, archive);
    QString text;
    for (const QVariant &element : elements) {
        const QVTokenRef token = QVToken::fromVariant(element);
        // The text form uses each token's description, so other programs receive readable text.
        text += token ? token->description() : element.toString();
    }
    data->setText(text);
    return data;
}

std::optional<QVariantList> QVTokenSettingsField::elementsFromMimeData(const QMimeData *data)
{
    if (!data || !data->hasFormat(kTokenMimeType))
        return std::nullopt;
    QVError error;
    // Dropped or pasted data is read with templateFromPasteboardData, not with the
    // templateFromData used for stored settings.
    auto elements = QVToken::templateFromPasteboardData(data->data(kTokenMimeType), &error);
    if (!elements)
        QVLogError(QStringLiteral("Tokens not read: %1").arg(error.localizedDescription()));
    return elements;
}

QMimeData *QVTokenSettingsField::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    return mimeDataForElements(elementsInRange(cursor.selectionStart(), cursor.selectionEnd()));
}

bool QVTokenSettingsField::canInsertFromMimeData(const QMimeData *source) const
{
    // Plain text is accepted too, and is inserted without a token format.
    return source && (source->hasFormat(kTokenMimeType) || source->hasText());
}

void QVTokenSettingsField::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source)
        return;
    QTextCursor cursor = textCursor();
    if (source->hasFormat(kTokenMimeType)) {
        const auto elements = elementsFromMimeData(source);
        if (!elements)
            return;
        // Copies, so that a token's variant chosen here does not change the one it came from.
        QVariantList copies;
        for (const QVariant &element : *elements) {
            const QVTokenRef token = QVToken::fromVariant(element);
            copies.append(token ? QVToken::toVariant(token->copy()) : element);
        }
        // A single edit block makes replacing the selection and inserting the tokens one undo
        // step.
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        insertElements(cursor, copies);
        cursor.endEditBlock();
    } else if (source->hasText()) {
        // Plain text replaces the selection with an empty format, never a token's.
        cursor.insertText(source->text(), QTextCharFormat());
    }
    setTextCursor(cursor);
}

void QVTokenSettingsField::contextMenuEvent(QContextMenuEvent *event)
{
    const QVTokenRef token = tokenAt(event->pos());
    // A right-click off a token, or on a token without a menu, gets the standard text menu.
    if (QMenu *menu = token ? menuForRepresentedObject(QVToken::toVariant(token), this) : nullptr) {
        // The menu is deleted when it closes, so repeated clicks do not pile menus up under the
        // field.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        return;
    }
    QTextEdit::contextMenuEvent(event);
}

void QVTokenSettingsField::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QVTokenRef token = tokenAt(event->position().toPoint());
    if (QMenu *menu = token ? menuForRepresentedObject(QVToken::toVariant(token), this) : nullptr) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPosition().toPoint());
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

void QVTokenSettingsField::mousePressEvent(QMouseEvent *event)
{
    m_pressPoint = event->position().toPoint();
    // A token is remembered only on a left press when dragsTokensOut allows it; that press is then
    // kept from the base class, so the caret does not move.
    m_pressedToken = dragsTokensOut() && event->button() == Qt::LeftButton ? tokenAt(m_pressPoint) : QVTokenRef();
    if (m_pressedToken)
        return;
    QTextEdit::mousePressEvent(event);
}

void QVTokenSettingsField::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedToken && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        auto *drag = new QDrag(this);
        drag->setMimeData(mimeDataForElements({QVToken::toVariant(m_pressedToken)}));
        // The token is cleared before exec, which runs until the drop, so later moves do not start
        // a second drag.
        m_pressedToken.reset();
        // Only copying is offered, so the token stays in this field.
        drag->exec(Qt::CopyAction);
        return;
    }
    QTextEdit::mouseMoveEvent(event);
}

void QVTokenSettingsField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width rewraps the text, so the height hint is recomputed.
    updateGeometry();
}

QSize QVTokenSettingsField::sizeHint() const
{
    // A wrapping field is as tall as its content at its current width.
    const QSize base = QTextEdit::sizeHint();
    const int frame = 2 * frameWidth();
    // Example: a 40.3 px document with a 1 px frame gives 41 + 2 = 43 px.
    const int height = int(std::ceil(document()->size().height())) + frame;
    // The height never falls below one line plus 8 px and the frame, so an empty field keeps a
    // usable height.
    return {base.width(), std::max(height, fontMetrics().height() + 8 + frame)};
}

QSize QVTokenSettingsField::minimumSizeHint() const
{
    // The minimum width is narrow, but the height is always the full content height, in line with
    // the fixed vertical policy.
    return {80, sizeHint().height()};
}

void QVTokenSettingsField::bindLibrarySetting(QVLibrarySettings *settings, const QString &key)
{
    // The previous setting's connection is dropped first, so only the current key's changes reach
    // the field.
    disconnect(m_settingsConnection);
    m_settings = settings;
    m_key = key;
    if (!settings) {
        // Unbinding empties the field and writes nothing back.
        setObjectValue({});
        return;
    }
    m_settingsConnection = connect(settings, &QVLibrarySettings::valueChanged, this,
                                   [this](const QString &changed) { settingChanged(changed); });
    // Loads the current value at once, as if the key had just changed.
    settingChanged(key);
}

void QVTokenSettingsField::settingChanged(const QString &key)
{
    // Other keys are ignored, and so is the echo of the field's own write, because userChanged
    // sets m_updating around it.
    if (key != m_key || !m_settings || m_updating)
        return;
    // A missing or unreadable value transforms to an invalid QVariant, whose toList is empty, so
    // the field clears.
    const QVariant elements =
        QVValueTransformer::shared<QVTemplateTokenTransformer>().transformedValue(m_settings->objectForKey(key));
    setObjectValue(elements.toList());
}

void QVTokenSettingsField::userChanged()
{
    if (m_settings && !m_key.isEmpty()) {
        // m_updating stays set across the write and synchronize, so the valueChanged echo does not
        // rebuild the document under the caret.
        const bool wasUpdating = std::exchange(m_updating, true);
        const QVariant data =
            QVValueTransformer::shared<QVTemplateTokenTransformer>().reverseTransformedValue(objectValue());
        m_settings->setObjectForKey(data, m_key);
        m_settings->synchronize();
        m_updating = wasUpdating;
    }
    // This is sent on every user edit, whether or not a setting is bound.
    emit objectValueEdited();
}

#include "QVTokenSettingsField.moc"
