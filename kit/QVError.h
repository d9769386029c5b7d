#pragma once
// The error object of the whole program: domain, numeric code and a localised description.
// Failures the user must see travel as a QVError; nothing is thrown across library boundaries.

#include <QString>
#include <QVariantMap>

class QVError {
public:
    static inline const QString kDomain = QStringLiteral("com.morvask.error");

    // Codes used across the program.
    enum Code { Ordinary = 0, StoreFolderIsFile = 101, MigrationFailed = 999 };

    QVError() = default;
    QVError(QString domain, int code, QString description, QVariantMap userInfo = {});

    // An error of the program's own domain.
    static QVError make(int code, const QString &description, const QVariantMap &userInfo = {});

    bool isValid() const { return !m_domain.isEmpty(); }
    explicit operator bool() const { return isValid(); }

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString &localizedDescription() const { return m_description; }
    const QVariantMap &userInfo() const { return m_userInfo; }

    // "Domain=… Code=… \"description\"" for logs.
    QString toString() const;

    bool operator==(const QVError &other) const = default;

private:
    QString m_domain;
    int m_code = 0;
    QString m_description;
    QVariantMap m_userInfo;
};
