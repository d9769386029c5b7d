/*
 * Registers, once per process, a decoder for the base found-element class and for each of its
 * three subclasses, and one encoder for the shared element pointer type. Decoding gathers
 * whichever known keys the archive holds into a field map, reading integer and rectangle keys
 * through their typed coder calls and every other key as an object, then hands the map and the
 * stored class name to QVFoundElement::initWithCoder. Encoding runs the other way: the element's
 * own field map is written key by key, and the two key lists pick the coder call for each key.
 * Both directions share those lists, so moving a key between them changes both.
 */
#include "recognition/FoundElementArchive.h"

#include "platform/plist/ArchiveClassRegistry.h"
#include "platform/plist/QVKeyedArchiver.h"
#include "platform/plist/QVKeyedUnarchiver.h"
#include "recognition/QVFoundElement.h"

#include <mutex>

namespace {

// Keys written with the integer and rectangle coder operations; every other key is an object.
const QStringList kIntegerKeys = {QStringLiteral("page"), QStringLiteral("value")};
const QStringList kRectKeys = {QStringLiteral("pageBox"), QStringLiteral("bbox")};
const QStringList kObjectKeys = {QStringLiteral("userInfo"),     QStringLiteral("string"),    QStringLiteral("key"),
                                 QStringLiteral("numberString"), QStringLiteral("debugInfo"), QStringLiteral("date"),
                                 QStringLiteral("dateString")};

} // namespace

namespace qv {

void registerFoundElementArchiveClasses()
{
    // std::call_once runs the lambda exactly once, even when several threads call at the same
    // moment; later callers return only after it has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        const QStringList root = {QStringLiteral("NSObject")};
        const QStringList element = {QStringLiteral("QVFoundElement"), QStringLiteral("NSObject")};
        // The class name is captured by value, so each registered decoder passes its own stored
        // name (for example "QVFoundDate") to initWithCoder, and one decoder body serves all four
        // classes.
        const auto decoderFor = [](const QString &className) {
            return [className](QVKeyedUnarchiver &coder) -> QVariant {
                QVariantMap fields;
                // The containsValue guard keeps a key that the archive lacks out of the map,
                // instead of inserting whatever the typed decode call yields for an absent key.
                for (const QString &key : kIntegerKeys)
                    if (coder.containsValue(key))
                        fields.insert(key, coder.decodeInteger(key));
                for (const QString &key : kRectKeys)
                    if (coder.containsValue(key))
                        fields.insert(key, coder.decodeRect(key));
                // Object keys need no presence check: an invalid QVariant marks an absent key, and
                // it is dropped.
                for (const QString &key : kObjectKeys) {
                    const QVariant value = coder.decodeObject(key);
                    if (value.isValid())
                        fields.insert(key, value);
                }
                return QVariant::fromValue(QVFoundElement::initWithCoder(className, fields));
            };
        };
        // The base class is registered with "NSObject" as its only ancestor; each subclass gets
        // the chain element, then "NSObject".
        ArchiveClassRegistry::registerClass(QStringLiteral("QVFoundElement"), root,
                                            decoderFor(QStringLiteral("QVFoundElement")));
        for (const QString &subclass :
             {QStringLiteral("QVFoundNumber"), QStringLiteral("QVFoundDate"), QStringLiteral("QVFoundTerm")})
            ArchiveClassRegistry::registerClass(subclass, element, decoderFor(subclass));

        // The encoder is keyed by the QVFoundElementPtr metatype, so every subclass goes through
        // this one encoder, and the returned class name is what tells them apart.
        ArchiveClassRegistry::registerEncoder(QMetaType::fromType<QVFoundElementPtr>(),
                                              [](const QVariant &value, QVKeyedArchiver &coder) -> QString {
                                                  const QVFoundElementPtr found = value.value<QVFoundElementPtr>();
                                                  // A null pointer writes no fields and yields an
                                                  // empty class name.
                                                  if (!found)
                                                      return QString();
                                                  const QVariantMap fields = found->encodeWithCoder();
                                                  for (auto it = fields.begin(); it != fields.end(); ++it) {
                                                      if (kIntegerKeys.contains(it.key()))
                                                          coder.encodeInteger(it.value().toLongLong(), it.key());
                                                      else if (kRectKeys.contains(it.key()))
                                                          coder.encodeRect(it.value().toRectF(), it.key());
                                                      else
                                                          coder.encodeObject(it.value(), it.key());
                                                  }
                                                  // This name has to match one of the names registered
                                                  // above for the archived value to decode again.
                                                  return found->className();
                                              });
    });
}

} // namespace qv
