#pragma once
// The field in which a name template is composed: literal text typed between tokens, shown as bubbles. No
// typed character ends a token, so a comma or a line end stays text. A token with variants offers them in its
// menu (right click or double click); the chosen one shows in parentheses after the title. Copying, cutting,
// pasting and dragging carry the elements on their own MIME type, the keyed archive of the element list, so
// tokens keep their class, key and option between fields; only lists of texts and tokens are read back. The
// field can be bound to a library setting that holds the template's archive: it shows the setting, follows its
// changes and writes every edit back. Main thread.

#include "values/templates/QVToken.h"

#include <QPointer>
#include <QTextEdit>
#include <QVariant>

class QMenu;
class QMimeData;
class QVLibrarySettings;

class QVTokenSettingsField : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(QVariant representedObject READ representedObject WRITE setRepresentedObject)
public:
    // The MIME type tokens travel on between fields.
    static inline const QString kTokenMimeType = QStringLiteral("application/x-qvtokeninfo");

    explicit QVTokenSettingsField(QWidget *parent = nullptr);
    ~QVTokenSettingsField() override;

    // The template's elements: texts (line ends as "\n") and tokens, adjacent texts joined.
    QVariantList objectValue() const;
    // Shows the elements; tells nobody (no edit).
    void setObjectValue(const QVariantList &elements);

    QVariant representedObject() const;
    void setRepresentedObject(const QVariant &object);

    // Shows the setting's template (through "QVTemplateTokenTransformer") and follows it; each edit is written
    // back and the settings file written. Null settings unbind.
    void bindLibrarySetting(QVLibrarySettings *settings, const QString &key);

    // What a token shows: its display string here, its title in the palette; texts as they are.
    virtual QString displayStringForRepresentedObject(const QVariant &element) const;
    virtual bool hasMenuForRepresentedObject(const QVariant &element) const;
    // The variants of the token, the current one ticked; null for text or a token with fewer than two.
    QMenu *menuForRepresentedObject(const QVariant &element, QWidget *parent);
    // Chooses a variant as its menu does: the field redraws and the edit is written back.
    void chooseOption(const QVTokenRef &token, const QString &option);

    // The token at a point of the viewport; null over text.
    QVTokenRef tokenAt(const QPoint &viewportPoint) const;

    // The data of elements on the token MIME type (and as plain text); the elements of such data, copies.
    static QMimeData *mimeDataForElements(const QVariantList &elements);
    static std::optional<QVariantList> elementsFromMimeData(const QMimeData *data);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // After each change the user made (typing, pasting, dropping, a variant chosen).
    void objectValueEdited();

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Palettes drag single tokens out of a field nobody edits.
    virtual bool dragsTokensOut() const { return false; }

private:
    QVariantList elementsInRange(int from, int to) const;
    void insertElements(QTextCursor &cursor, const QVariantList &elements);
    void userChanged();
    void settingChanged(const QString &key);

    bool m_updating = false;
    QVariant m_representedObject;
    QPointer<QVLibrarySettings> m_settings;
    QString m_key;
    QMetaObject::Connection m_settingsConnection;
    QPoint m_pressPoint;
    QVTokenRef m_pressedToken;
};
