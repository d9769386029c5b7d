#pragma once
// The search of the document list: a bare word looks in the eight text fields of a document; "#", "@" and
// "$" in front look only at tags, senders or categories; the domains "ca…", "p…"/"co…" and "t…" do the same.

#include "model/QVSearchPredicate.h"

class QVDataSearchPredicate : public QVSearchPredicate {
public:
    std::optional<QStringList> attributeNamesForDomain(const QString &domain, QString &value) const override;
    std::optional<QVPredicate> predicateForOption(const QString &option) const override;
    bool isSpotlight() const override { return false; }

    // The fields of a token without domain, in the order they are ORed.
    static const QStringList &documentFields();
};
