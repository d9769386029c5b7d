/*
 * Binds the notes text view to the inspected documents. The shown notes come from
 * documents()->notes() when observers are added and on each values change. Edited text goes back
 * through setNotes when the view ends its editing.
 */
#include "window/inspector/QVInfoNotes.h"

#include "window/inspector/InspectedDocuments.h"
#include "window/inspector/QVInfoNotesTextView.h"

QVInfoNotesTextView *QVInfoNotes::textView() const
{
    return outlet<QVInfoNotesTextView>("textView");
}

void QVInfoNotes::viewDidLoad()
{
    InfoPane::viewDidLoad();
    if (QVInfoNotesTextView *notes = textView()) {
        // The pane is set before the height update at the end of this block, so that update sizes
        // the pane as well as the view.
        notes->setTag(kTag);
        notes->setPaneView(view());
        notes->setEditingEnded([this] {
            if (InspectedDocuments *shown = documents())
                shown->setNotes(textView()->toPlainText());
        });
        notes->updateHeightAccordingToContent();
    }
}

void QVInfoNotes::addObservers()
{
    m_changed = connect(documents(), &InspectedDocuments::valuesChanged, this, &QVInfoNotes::showNotes);
    showNotes();
}

void QVInfoNotes::removeObservers()
{
    disconnect(m_changed);
}

void QVInfoNotes::showNotes()
{
    if (documents() && textView())
        textView()->showValue(documents()->notes());
}
