#pragma once
// The update feed and version numbers. A feed is an RSS 2.0 document whose items each describe one release:
//   <item><title>Ordalo 1.1</title><version>1.1</version><link>https://…/download</link>
//         <description>release notes as text</description></item>
// (the version element may carry a namespace prefix). A version is "major[.minor[.patch…]]" optionally followed by
// "b" and a beta number ("3.2b4"); a beta comes before the release of the same numbers. Parsing is strict and
// bounded: a document type declaration, more than kMaxFeedBytes or broken XML make the whole feed invalid.

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

class UpdateFeed {
public:
    static constexpr qsizetype kMaxFeedBytes = 1024 * 1024;

    struct Item {
        QString version;
        QString title;
        QString releaseNotes; // plain text
        QUrl downloadPage;    // http or https only; empty otherwise
    };
    struct Result {
        QList<Item> items; // every item with a well-formed version, in feed order
        QString error;     // set when the feed is invalid; items is empty then
        bool ok() const { return error.isEmpty(); }
    };

    static Result parse(const QByteArray &feed);

    // Negative, zero or positive like a comparison of a with b; nothing when either is no version.
    static std::optional<int> compareVersions(const QString &a, const QString &b);
    static bool isBetaVersion(const QString &version);
    static bool isWellFormedVersion(const QString &version);

    // The newest item that is newer than `current` (betas only when `includeBeta`); nothing when none is.
    static std::optional<Item> newestUpdate(const QList<Item> &items, const QString &current, bool includeBeta);
};
