#pragma once
// The self-sizing text control of the notes pane (and, through QVInfoTagsTokenField, the tags pane): it grows with its
// text (at least 41 points) and makes its pane that plus 36 points high, so the panes below move down. The notes view
// keeps Return for new lines; the tags field ends its editing on Return. Both say when editing ended with a changed
// text.

#include "gui/widgets/QVTextView.h"

#include <functional>

class QVInfoNotesTextView : public QVTextView {
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 41;
    static constexpr int kPaneExtra = 36;

    explicit QVInfoNotesTextView(QWidget *parent = nullptr);

    // The text's height for the current width, at least the minimum.
    int contentHeight() const;
    // Sets the pane's height (the view's pane, found through the owner) from the content.
    void updateHeightAccordingToContent();
    // Called with the control when editing ends and the text was changed.
    void setEditingEnded(std::function<void()> ended) { m_ended = std::move(ended); }
    // Shows a text as not edited by the user.
    void setShownText(const QString &text);
    // Shows a common value of the inspected documents; the multiple-values marker shows the placeholder. The
    // text being edited stays.
    void showValue(const QVariant &value);
    // The pane whose height follows the content.
    void setPaneView(QWidget *pane) { m_pane = pane; }

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Whether Return ends the editing instead of starting a line (the tags field).
    virtual bool returnEndsEditing() const { return false; }
    void endEditing();

private:
    std::function<void()> m_ended;
    QWidget *m_pane = nullptr;
    bool m_settingText = false;
};
