#pragma once
// The classes a keyed archive may hold besides the built-in ones (dictionaries, arrays, sets, texts,
// numbers, decimals, dates, bytes, URLs, the null object). The unarchiver makes only classes known
// here; an archive naming any other class is refused. Each class registers under its archived name
// (kept as the stored format: "QVFoundNumber", "QVToken"…) with its superclasses.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class QVKeyedArchiver;
class QVKeyedUnarchiver;

class ArchiveClassRegistry {
public:
    // Reads one object from the coder's current keys; an invalid answer (or coder.failWithError) fails the read.
    using Decoder = std::function<QVariant(QVKeyedUnarchiver &coder)>;
    // Writes the value's keys into the coder and answers the archived class name it wrote (a
    // registered one); an empty answer fails the archive.
    using Encoder = std::function<QString(const QVariant &value, QVKeyedArchiver &coder)>;

    // `superclasses` from the direct one up to the root, e.g. {"QVFoundElement", "NSObject"}.
    static void registerClass(const QString &className, const QStringList &superclasses, Decoder decoder);
    // The encoder for values of one QVariant type; several classes may share a type (subclasses behind a pointer).
    static void registerEncoder(QMetaType type, Encoder encoder);

    static bool isRegistered(const QString &className);
    // The "$classes" list of a registered class: the class itself, then its superclasses.
    static QStringList classChain(const QString &className);
    static Decoder decoder(const QString &className);
    static Encoder encoder(QMetaType type);
};
