#pragma once
// One paper of the printing system: its identifier, localised name and size in points, portrait and turned.

#include "print/pagewell_export.h"

#include <QMap>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

class SFPrintPaperPrivate;

class PAGEWELL_EXPORT SFPrintPaper {
public:
    SFPrintPaper();
    SFPrintPaper(const QString &name, const QString &displayName, const QSizeF &size);
    SFPrintPaper(const SFPrintPaper &other);
    SFPrintPaper &operator=(const SFPrintPaper &other);
    ~SFPrintPaper();

    QString name() const;
    void setName(const QString &name);
    QString displayName() const;

    // Portrait size: setting it orders the sides so that the width is the smaller one, and turns it into
    // landscapeSize as well.
    QSizeF size() const;
    void setSize(const QSizeF &size);
    // Stored unchanged.
    QSizeF landscapeSize() const;
    void setLandscapeSize(const QSizeF &size);

    QString description() const;

    // The paper of the default printer, else the locale's usual paper.
    static SFPrintPaper defaultPaper();
    // Every paper the printing system knows by name, keyed by name.
    static std::optional<QMap<QString, SFPrintPaper>> papers();
    static std::optional<SFPrintPaper> paperNamed(const QString &name);
    // The papers of the printer with that name (letter case ignored); none when no printer has it.
    static std::optional<QMap<QString, SFPrintPaper>> paperSizesAndNamesForPrinter(const QString &printerName);

private:
    std::unique_ptr<SFPrintPaperPrivate> d;
};
