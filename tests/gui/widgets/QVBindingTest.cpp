// Bindings: a round trip through a value transformer in two locales, key paths, markers and placeholders.

#include "tests/gui/widgets/BindingTestModel.h"

#include "gui/widgets/LocalizeWidgets.h"
#include "gui/widgets/QVBinding.h"
#include "gui/widgets/QVTextField.h"
#include "gui/widgets/QVViewController.h"

#include "kit/QVDecimal.h"
#include "kit/QVLocalize.h"

#include <QCheckBox>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Sets the default QLocale for the scope. On exit it always resets to the C locale, not to
// whatever default was set before.
class LocaleScope {
public:
    explicit LocaleScope(const QString &name) { QLocale::setDefault(QLocale(name)); }
    ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
};

// The transformer formats and parses amounts. The null placeholder is shown for an empty value,
// and the multiple-values placeholder for the MultipleValues marker.
QVBinding::Options amountOptions()
{
    QVBinding::Options options;
    options.valueTransformerName = QStringLiteral("QVAmountTransformer");
    options.nullPlaceholder = QStringLiteral("No Value");
    options.multipleValuesPlaceholder = QStringLiteral("Multiple Values");
    return options;
}

TEST(QVBinding, RoundTripThroughATransformerInTwoLocales)
{
    // Each case pairs a locale with the text typed and the canonical text shown after commit. In
    // de_DE, "1234,5" and "1.234,50 EUR" both parse to 1234.5 and show as "1.234,50". In en_US the
    // same value shows as "1,234.50".
    struct Case {
        const char *locale;
        QString typed;
        QString shown;
    } const cases[] = {
        {"de_DE", QStringLiteral("1234,5"), QStringLiteral("1.234,50")},
        {"en_US", QStringLiteral("1234.5"), QStringLiteral("1,234.50")},
        {"de_DE", QStringLiteral("1.234,50 EUR"), QStringLiteral("1.234,50")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        // Created inside the loop, so each case formats under its own locale and the C locale is
        // back afterwards.
        LocaleScope scope(QString::fromLatin1(c.locale));
        BindingTestModel model;
        QVTextField field;
        QVBinding *binding =
            QVBinding::bind(&field, QStringLiteral("value"), &model, QStringLiteral("amount"), amountOptions());
        // A single commit must emit exactly one willChangeValue and one didChangeValue.
        QSignalSpy will(binding, &QVBinding::willChangeValue);
        QSignalSpy did(binding, &QVBinding::didChangeValue);
        field.setText(c.typed);
        ASSERT_TRUE(field.commitEditing());
        EXPECT_EQ(model.amount().value<QVDecimal>(), QVDecimal::fromString(QStringLiteral("1234.5")));
        EXPECT_EQ(field.text(), c.shown) << "the canonical text once editing ended";
        EXPECT_EQ(will.size(), 1);
        EXPECT_EQ(did.size(), 1);

        // Model to view.
        model.setAmount(QVariant::fromValue(QVDecimal::fromString(QStringLiteral("-7"))));
        // From model to view, the amount is formatted with two decimals in the current locale,
        // e.g. "-7,00" under de_DE.
        EXPECT_EQ(field.text(), QLocale().toString(-7.0, 'f', 2));
    }
}

TEST(QVBinding, PlaceholdersMarkersAndKeyPaths)
{
    BindingTestModel model;
    BindingTestModel child;
    model.setChild(&child);
    QVTextField field;
    // The field's own placeholder. The binding replaces it while the bound value is null and
    // restores it once a real value arrives.
    field.setPlaceholderText(QStringLiteral("own"));
    QVBinding::bind(&field, QStringLiteral("value"), &model, QStringLiteral("child.amount"), amountOptions());
    // Child's amount is still unset, so the null placeholder shows.
    EXPECT_EQ(field.placeholderText(), QStringLiteral("No Value"));
    // The marker empties the text and shows the multiple-values placeholder instead.
    child.setAmount(QVBinding::marker(QVBinding::Marker::MultipleValues));
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Multiple Values"));
    child.setAmount(QVariant::fromValue(QVDecimal::fromString(QStringLiteral("2"))));
    EXPECT_EQ(field.placeholderText(), QStringLiteral("own"));
    EXPECT_FALSE(field.text().isEmpty());

    // A replaced link is followed.
    BindingTestModel other;
    other.setAmount(QVariant::fromValue(QVDecimal::fromString(QStringLiteral("3"))));
    // The key path "child.amount" is read again through the new child, so the field shows 3.
    model.setChild(&other);
    EXPECT_TRUE(field.text().startsWith(u'3'));

    // Emptied, the field stores nil.
    field.setText(QString());
    // Empty text commits an invalid QVariant into other, the current child.
    field.commitEditing();
    EXPECT_FALSE(other.amount().isValid());

    // A check box binds its checked state, writing at once.
    QCheckBox box;
    // No options are given. The checked state is written to the model as soon as it changes,
    // without a commit.
    QVBinding::bind(&box, QStringLiteral("value"), &model, QStringLiteral("date"));
    box.setChecked(true);
    EXPECT_EQ(model.date(), QVariant(true));
}

// A controller whose layout is a file of the test.
class FileController : public QVViewController {
public:
    explicit FileController(QString path) : m_path(std::move(path)) {}
    // Returning a file path makes the controller build its view from that file.
    QString layoutName() const override { return m_path; }

private:
    QString m_path;
};

TEST(QVBinding, LayoutsDeclareBindingsAgainstTheirController)
{
    LocaleScope scope(QStringLiteral("de_DE"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pane.ui"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bind.value property gives a key path relative to the controller. The .transformer and
    // .null suffixes set the binding options.
    file.write(R"(<ui version="4.0"><widget class="QVView" name="pane">
        <widget class="QVTextField" name="gross">
          <property name="bind.value" stdset="0"><string>representedObject.amount</string></property>
          <property name="bind.value.transformer" stdset="0"><string>QVAmountTransformer</string></property>
          <property name="bind.value.null" stdset="0"><string>No Amount</string></property>
        </widget></widget></ui>)");
    file.close();
    const auto controller = qv::make<FileController>(path);
    auto *field = controller->view()->findChild<QVTextField *>(QStringLiteral("gross"));
    ASSERT_NE(field, nullptr);
    // The placeholder comes from bind.value.null in the layout.
    EXPECT_EQ(field->placeholderText(), QStringLiteral("No Amount"));

    BindingTestModel document;
    document.setAmount(QVariant::fromValue(QVDecimal::fromString(QStringLiteral("12.5"))));
    controller->setRepresentedObject(QVariant::fromValue<QObject *>(&document));
    // The amount 12.5 is formatted under de_DE as "12,50".
    EXPECT_EQ(field->text(), QStringLiteral("12,50")) << "a new represented object is followed";
    field->setText(QStringLiteral("99"));
    field->commitEditing();
    EXPECT_EQ(document.amount().value<QVDecimal>(), QVDecimal::fromString(QStringLiteral("99")));
}

TEST(QVBinding, OnlyTranslatedPlaceholdersRebind)
{
    ASSERT_TRUE(qv::setLocalizationLanguage(QStringLiteral("de")));
    BindingTestModel model;
    QVTextField translated;
    QVBinding::Options options;
    options.nullPlaceholder = QStringLiteral("Cancel");
    QVBinding *first = QVBinding::bind(&translated, QStringLiteral("value"), &model, QStringLiteral("amount"), options);
    QVTextField untouched;
    options.nullPlaceholder = QStringLiteral("no such text anywhere");
    QVBinding *second = QVBinding::bind(&untouched, QStringLiteral("value"), &model, QStringLiteral("amount"), options);
    qv::localizeViewWithPrefix(&translated);
    qv::localizeViewWithPrefix(&untouched);
    // The language goes back to English only after both views were localized with German active.
    qv::setLocalizationLanguage(QStringLiteral("en"));

    QVBinding *rebound = QVBinding::bindingOf(&translated);
    EXPECT_NE(rebound, nullptr);
    EXPECT_EQ(rebound->options().nullPlaceholder, QStringLiteral("Abbrechen"));
    EXPECT_EQ(translated.placeholderText(), QStringLiteral("Abbrechen"));
    Q_UNUSED(first)
    EXPECT_EQ(QVBinding::bindingOf(&untouched), second) << "no translation: the binding is left alone";
}

} // namespace
