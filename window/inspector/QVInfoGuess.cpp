/*
 * Fills the guess pane's line edits from GuessFields for the one shown document and colours each
 * one by its mark. The pane refills when the represented object changes and, while observers are
 * on, whenever the inspected documents' values change. The re-analyse button hands the shown
 * document to Reanalysis.
 */
#include "window/inspector/QVInfoGuess.h"

#include "window/inspector/GuessFields.h"
#include "window/inspector/InspectedDocuments.h"
#include "window/inspector/Reanalysis.h"

#include "gui/widgets/WidgetPalette.h"
#include "model/DocumentEntity.h"

#include <QAbstractButton>
#include <QLineEdit>

QLineEdit *QVInfoGuess::field(const QString &name) const
{
    // Returns null before the view is loaded, so fill then skips every field.
    return viewIfLoaded() ? viewIfLoaded()->findChild<QLineEdit *>(name) : nullptr;
}

void QVInfoGuess::viewDidLoad()
{
    InfoPane::viewDidLoad();
    if (auto *button = outlet<QAbstractButton>("reanalyzeButton"))
        connect(button, &QAbstractButton::clicked, this, [this] { doReAnalyze(); });
}

void QVInfoGuess::setRepresentedObject(const QVariant &object)
{
    InfoPane::setRepresentedObject(object);
    fill();
}

void QVInfoGuess::addObservers()
{
    m_changed = connect(documents(), &InspectedDocuments::valuesChanged, this, [this] { fill(); });
}

void QVInfoGuess::removeObservers()
{
    disconnect(m_changed);
}

void QVInfoGuess::fill()
{
    // These five fields are emptied and uncoloured first, so a document without a guess for one of
    // them shows it blank rather than with the last document's value.
    for (const char *name : {"date", "tax", "gross", "currency", "iban"})
        if (QLineEdit *edit = field(QString::fromLatin1(name))) {
            edit->clear();
            // A default palette drops the colour of the previous mark.
            edit->setPalette(QPalette());
        }
    DocumentEntity *shown = document();
    if (!shown)
        return;
    for (const GuessField &guess : GuessFields::of(*shown)) {
        QLineEdit *edit = field(guess.name);
        if (!edit)
            continue;
        edit->setText(guess.value);
        QPalette palette = edit->palette();
        // A None mark keeps the default text colour. Match takes the positive colour, and any
        // other mark takes the error colour.
        if (guess.mark != GuessField::Mark::None)
            palette.setColor(QPalette::Text, guess.mark == GuessField::Mark::Match ? qv::positiveTextColor(palette)
                                                                                   : qv::errorTextColor(palette));
        edit->setPalette(palette);
        // The mark is also given in words, so it is not told by colour alone.
        edit->setAccessibleDescription(GuessField::markName(guess.mark));
    }
}

void QVInfoGuess::doReAnalyze(QObject *)
{
    if (DocumentEntity *shown = document())
        Reanalysis::askAndStart(*shown, false, viewIfLoaded() ? viewIfLoaded()->window() : nullptr);
}
